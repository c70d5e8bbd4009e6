#pragma once
// A minimal PDF writer for page images: every page holds one or more
// DCT-compressed (JPEG) images placed at given rectangles. Image rows are
// encoded as they arrive and go straight into the file, so a page of any
// size costs one strip of memory; the file is written beside its target and
// renamed over it by Close (an unclosed writer leaves nothing behind).
#include <memory>
#include <string>
#include <vector>

#include "project/file_beside.h"
#include "project/jpeg_stream.h"

namespace orlenza {

// A rectangle in points (1/72 inch) measured from the page's top-left corner.
struct TPdfRect {
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

class TPdfWriter {
public:
    // Raises "Cannot write %s" when the file cannot be created.
    explicit TPdfWriter(const std::string& fileName);
    ~TPdfWriter();
    TPdfWriter(const TPdfWriter&) = delete;
    TPdfWriter& operator=(const TPdfWriter&) = delete;

    // The document's title (Info dictionary); empty writes none.
    std::string Title;

    // A new page of that size in points (both at least 1, at most 14400:
    // the largest page PDF readers are required to show).
    void BeginPage(double widthPt, double heightPt);
    // An image of width x height pixels shown in place; its rows follow
    // through ImageRows (top to bottom, in strips of the image's width).
    void BeginImage(int width, int height, const TPdfRect& place, const TJpegStreamOptions& opt);
    void ImageRows(const TBitmap32& strip);
    void EndImage();
    // A whole bitmap as one image.
    void DrawImage(const TBitmap32& bmp, const TPdfRect& place, const TJpegStreamOptions& opt);
    void EndPage();
    // Writes the page tree, the cross-reference table and the trailer, and
    // renames the file over the target. Raises "Cannot write %s" on a failed
    // write and "The PDF has no pages" without pages.
    void Close();

    int PageCount() const { return int(FPageObjects.size()); }

private:
    int NewObject();
    void StartObject(int number);
    void Write(const std::string& s);
    void CheckWrite();

    TFileBeside FOut;
    std::vector<long> FOffsets; // by object number (index 0 unused)
    std::vector<int> FPageObjects;
    // The page being written.
    bool FInPage = false;
    double FPageW = 0, FPageH = 0;
    std::string FContent;        // drawing operators of the page
    std::vector<int> FPageImages; // image objects of the page
    // The image being written.
    std::unique_ptr<TJpegStreamEncoder> FEncoder;
    int FImageObject = 0, FImageLengthObject = 0;
    long FImageStart = 0;
};

// Points for millimetres: mm / 25.4 * 72.
double MmToPoints(double mm);

} // namespace orlenza
