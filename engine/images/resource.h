#pragma once
// The resource store. A resource is one binary payload a shape, an effect or
// the document needs for drawing, held as its encoded bytes (a TMapStream),
// its decoded object, or both; either form can be dropped and rebuilt from the
// other or from where the resource is kept (an external file, a stream of the
// document archive, or the document XML itself). One background thread trims
// the decoded forms of resources not used recently; one re-entrant lock
// serialises all resource work.
#include "base/xmlcodec.h"
#include "images/map_stream.h"
#include "images/resource_storage.h"
#include "raster/bitmap32.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlenza {

class TsdStorage;
class TdtpResource;

// A file imported the way TdtpResource::LoadFromFile imports it (metafiles
// copied, images reduced to the page by the import reduction), but without a
// resource: it may run on any thread, so several photos are imported at once.
struct TImportedFile {
    std::string FileName;       // as given
    std::vector<uint8_t> Bytes; // the resource's stream
    std::string Error;          // empty when the import succeeded
};
TImportedFile ImportFileForResource(const std::string& AFileName, float DocumentWidth, float DocumentHeight,
                                    float DocumentDpi);
// Imports every file on the worker pool (the caller's thread takes part and
// returns when all are done); errors are kept per file, in order.
std::vector<TImportedFile> ImportFilesForResources(const std::vector<std::string>& AFileNames, float DocumentWidth,
                                                   float DocumentHeight, float DocumentDpi);

enum TdtpMemoryState : uint8_t { msNone, msStream, msObject };

// What recognises an external file after it was moved: its size and a hash
// (64-bit FNV-1a) of its first kFingerprintBytes bytes.
struct TFileFingerprint {
    int64_t Size = -1; // -1: unknown
    uint64_t Head = 0;
    bool Known() const { return Size >= 0; }
    bool operator==(const TFileFingerprint&) const = default;
};
constexpr size_t kFingerprintBytes = 65536;
// The fingerprint of a regular file; false when it cannot be read.
bool FileFingerprintOf(const std::string& APath, TFileFingerprint& AOut);

const char* ResourceStorageName(TdtpResourceStorage s);

// What a resource needs from the document its owner belongs to. The document
// implements it; tests use a fake.
class TdtpResourceContext {
public:
    virtual ~TdtpResourceContext() = default;
    // The document archive, or nullptr.
    virtual TsdStorage* Archive() = 0;
    // Lets the application find a missing file; true with a replacement in AName.
    virtual bool LocateFilename(std::string& AName) {
        (void)AName;
        return false;
    }
    // Called after the resource's data or object changed.
    virtual void ResourceChanged(TdtpResource& R) { (void)R; }
    // True: loading from XML leaves an external file unread until its bytes
    // are needed (a check of a project's photos reads only their headers).
    virtual bool DeferExternalStreams() { return false; }
};

// Base of decoded objects (a bitmap for image resources).
class TResourceObject {
public:
    virtual ~TResourceObject() = default;
};

class TBitmapObject : public TResourceObject {
public:
    TBitmap32 Bitmap;
};

using TdtpObjectStreamEvent = std::function<void(TdtpResource& Sender, std::unique_ptr<TResourceObject>& AObjectRef)>;
using TResourceNotifyEvent = std::function<void(TdtpResource& Sender)>;

class TdtpResource {
public:
    TdtpResource();
    virtual ~TdtpResource();
    TdtpResource(const TdtpResource&) = delete;
    TdtpResource& operator=(const TdtpResource&) = delete;

    virtual const char* ClassName() const { return "TdtpResource"; }

    // Access bracket: every public operation brackets itself; owners bracket
    // their own use of the decoded object (painting). EndAccess without
    // BeginAccess raises "Access count mismatch".
    void BeginAccess();
    void EndAccess();
    int AccessCount() const { return FAccessCount; }

    // Decoded object (decoded on demand; nullptr when there is no data).
    TResourceObject* ObjectRef();
    void SetObjectRef(std::unique_ptr<TResourceObject> Value);

    void LoadFromFile(const std::string& AFileName, float DocumentWidth, float DocumentHeight, float DocumentDpi);
    void LoadFromFile(const std::string& AFileName);
    // LoadFromFile with the import already done (ImportFileForResource with
    // the same document values): names, storage marks and events as there.
    // Raises the import's error.
    void LoadFromImported(const TImportedFile& AFile, float DocumentWidth, float DocumentHeight, float DocumentDpi);
    void LoadFromStream(TStream* S, const std::string& AExtension, int64_t Count);
    void SaveToFile(const std::string& AFileName, bool AllowOverwrite);
    bool IsEmpty();
    virtual void Clear();
    virtual void Drop();
    void Assign(TdtpResource& Source);
    void AddArchiveResourceNames(std::vector<std::string>& Names);
    virtual void LoadFromXML(TXmlNode ANode);
    virtual void SaveToXml(TXmlNode ANode);

    TdtpMemoryState GetMemoryState() const;
    void SetMemoryState(TdtpMemoryState Target);

    // Properties.
    bool AllowExternalOverwrite() const { return FAllowExternalOverwrite; }
    void SetAllowExternalOverwrite(bool v) { FAllowExternalOverwrite = v; }
    const std::string& ArchiveName() const { return FArchiveName; }
    void SetArchiveName(const std::string& v) { FArchiveName = v; }
    TdtpResourceContext* Document() const { return FDocument; }
    void SetDocument(TdtpResourceContext* d) { FDocument = d; }
    std::string Extension() const;
    void SetExtension(const std::string& v);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& v) { FFileName = v; }
    const std::string& RelativeFileName() const { return FRelativeFileName; }
    void SetRelativeFileName(const std::string& v) { FRelativeFileName = v; }
    // The external file's fingerprint as last seen: taken when the document
    // is saved while the file is there, kept while it is missing ("FileSize"
    // and "FileHead" in the XML form; unknown before the first save).
    const TFileFingerprint& SourceFingerprint() const { return FSourceFingerprint; }
    void SetSourceFingerprint(const TFileFingerprint& v) { FSourceFingerprint = v; }
    // Points an external resource at the file it was moved to: the names
    // change, the bytes are read from there when next needed, nothing else
    // changes (its owner keeps its crop). Reports a change.
    void Relink(const std::string& ANewFileName);
    float DocumentWidth() const { return FDocumentWidth; }
    float DocumentHeight() const { return FDocumentHeight; }
    float DocumentDpi() const { return FDocumentDpi; }
    TdtpResourceStorage Storage() const { return FStorage; }
    void SetStorage(TdtpResourceStorage Value);
    TMapStream& Stream() { return FStream; }
    bool StreamModified() const { return FStreamModified; }
    bool ObjectModified() const { return FObjectModified; }
    // Counts the changes of the content (loads, clears, edits): a copy made
    // from the resource is current while the count is unchanged.
    uint64_t ChangeCount() const { return FChangeCount; }
    bool StreamLoaded() const { return FStreamLoaded; }
    // Bytes held in memory: stream plus decoded object.
    int64_t MemorySize();

    TdtpObjectStreamEvent OnObjectFromStream, OnObjectToStream;
    TResourceNotifyEvent OnAfterLoadFromFile, OnObjectChanged;

protected:
    virtual void ObjectToStream();
    virtual void ObjectFromStream();
    // Fills the emptied stream from the located file.
    virtual void StreamFromFile(const std::string& ALocated);
    virtual int64_t ObjectSize();

    // Internal steps; callers hold the lock.
    void StoreObject();
    void LoadStream();
    void LoadObject();
    void StoreStream();
    void DropObject();
    void DropStream();
    void Changed();
    void LoadStreamFromArchive();
    void WriteStreamToArchive();
    void WriteExternalFile();
    void LoadExternalStream();
    // First existing candidate of the four locations (then the context's
    // LocateFilename); empty when none.
    std::string LocateSourceFile();
    void ClearInternal();
    void SetSourceNames(const std::string& AFileName);
    void MarkLoadedStream();
    void DoSetMemoryState(TdtpMemoryState Target);
    void WriteDataBlock(TXmlNode ANode);

    int FAccessCount = 0;
    bool FAllowExternalOverwrite = false;
    std::string FArchiveName;
    std::string FFileName;
    std::string FRelativeFileName;
    float FDocumentWidth = 0, FDocumentHeight = 0;
    float FDocumentDpi = 0;
    bool FObjectModified = false;
    uint64_t FChangeCount = 0;
    TMapStream FStream;
    bool FStreamModified = false;
    bool FStreamLoaded = false;
    TdtpResourceStorage FStorage = rsEmbedded;
    TFileFingerprint FSourceFingerprint;
    TdtpResourceContext* FDocument = nullptr;
    std::unique_ptr<TResourceObject> FObjectRef;

    friend class TdtpResourceThread;
};

// RAII bracket for BeginAccess/EndAccess.
class TResourceAccess {
public:
    explicit TResourceAccess(TdtpResource& r) : FR(r) { FR.BeginAccess(); }
    ~TResourceAccess() { FR.EndAccess(); }
    TResourceAccess(const TResourceAccess&) = delete;
    TResourceAccess& operator=(const TResourceAccess&) = delete;

private:
    TdtpResource& FR;
};

// The image resource: its object is a TBitmap32, encoded and decoded through
// the raster format registry.
class TdtpBitmapResource : public TdtpResource {
public:
    const char* ClassName() const override { return "TdtpBitmapResource"; }
    // The decoded bitmap, or nullptr.
    TBitmap32* Bitmap();
    // Copies Value's pixels into the held bitmap (a new one, extension
    // ".hck" when none); nullptr clears the resource.
    void SetBitmap(const TBitmap32* Value);
    void LoadFromBitmap(const TBitmap32* ABitmap, const std::string& AExtension);
    // Owners call this after drawing into the held bitmap in place.
    void BitmapChanged();
    // The size Bitmap() has (or would have), read from the JPEG or PNG
    // header of the stream when no bitmap is held: placing a photo needs its
    // size, and decoding it again only for that cost a second decode and the
    // memory of a bitmap per photo. Other formats are decoded. (0, 0) when
    // there is no image.
    TPoint ImageSize();
    // For output that needs the image at no more than scale (0..1) of its
    // size: when no bitmap is held and the stream is a JPEG that can be
    // decoded smaller, decodes it DCT-scaled into out (covering that scale,
    // upright) without keeping it, and gives the full size Bitmap() would
    // have. False otherwise (use Bitmap()). Prints and exports of many large
    // photos never hold their full-size pixels.
    bool DecodeScaled(double scale, TBitmap32& out, TPoint& fullSize);

protected:
    void ObjectToStream() override;
    void ObjectFromStream() override;
    void StreamFromFile(const std::string& ALocated) override;
    int64_t ObjectSize() override;
};

// The program's own folder: ORLENZA_PROGRAM_DIR when set, else the folder of
// the running executable. No trailing slash.
std::string ProgramFolder();
// Candidate paths for a stored file name, in lookup order (see
// TdtpResource::LocateSourceFile): the name itself, program folder +
// relative name, and the two old installation prefixes mapped to the program
// folder. Backslashes become slashes.
std::vector<std::string> ResourceFileCandidates(const std::string& AFileName, const std::string& ARelative);
// A regular file (not a FIFO, device or folder) that exists.
bool RegularFileExists(const std::string& APath);

// The process-wide resource thread, its list and the global lock.
class TdtpResourceThread {
public:
    static constexpr int64_t cMemoryBudget = 104857600; // 100 MiB
    static constexpr int cKeepCount = 10;

    // Creates and starts the low-priority thread (idempotent) / stops,
    // awaits and frees it.
    static void Start();
    static void Stop();
    static bool Running();
    // Tuning for tests: trim when more than intervalMs passed and more than
    // updates resources moved to the front (defaults 2000 and 20).
    static void SetTrimPolicy(int intervalMs, int updates);

    static std::recursive_mutex& Lock();
    static void ResourceAdd(TdtpResource* R);
    static void ResourceRemove(TdtpResource* R);
    static void ResourceUpdate(TdtpResource* R);
    static void TrimResources();
    // Test views.
    static std::vector<TdtpResource*> List();
    static int64_t TrimCount();
};

} // namespace orlenza
