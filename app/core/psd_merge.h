#pragma once
// A layered picture's chosen layers made into a picture of their own: the
// shown layers of a PSD file merged onto a transparent canvas and written
// as a PNG file that a photo shape can show.
//
// The PNG is named after the PSD file ("poster.psd" gives "poster.png"),
// but never replaces a file that is already there: the first free name of
// "poster.png", "poster (2).png", "poster (3).png", ... is taken, and taken
// atomically (the file is created only when it does not exist), so a user's
// file, or another program writing at the same moment, is never overwritten.
// When the PSD's folder cannot be written (a shipped library folder), the
// fallback folder is used the same way.
#include "images/psd_layers.h"

#include <string>
#include <vector>

namespace orlenza {

// The layers of a PSD file, read from disk. Raises EdtpError naming the file.
TPsdLayers ReadPsdLayersFile(const std::string& fileName, bool withPixels = true);

// True when the file starts with the PSD signature (the extension does not
// matter).
bool IsPsdFile(const std::string& fileName);

// Writes merged as a PNG under a new name made from psdFile (see above) and
// returns the name written. Raises EdtpError when neither folder takes it.
std::string SaveMergedLayers(const TBitmap32& merged, const std::string& psdFile, const std::string& fallbackDir);

// Layer numbers as users give them ("1,3", "2-4", counted from the bottom,
// from 1) into the shown flags of count layers. Raises EdtpError for a
// number out of range or a malformed list.
std::vector<bool> ParseLayerChoice(const std::string& list, size_t count);

} // namespace orlenza
