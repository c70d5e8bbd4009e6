/*
 * Keeps a document resource in up to three forms: its source (an external file, a document archive
 * stream or bytes embedded in the XML), an in-memory encoded stream and a decoded object.
 * GetMemoryState reports the richest form held, and DoSetMemoryState moves between forms in steps:
 * LoadStream and LoadObject go up, StoreObject, StoreStream, DropObject and DropStream go down.
 * Each step serialises pending object edits before the stream is read or written. Public
 * operations take the process-wide recursive lock through TResourceAccess before touching state.
 * Import helpers read and reduce files without any resource, so several can run at once, and
 * TdtpBitmapResource adds a TBitmap32 object decoded and encoded through TdtpImageFiler.
 */
#include "images/resource.h"

#include "base/error.h"
#include "base/storage.h"
#include "images/inline_bitmap.h"
#include "images/raster_formats.h"
#include "raster/workerpool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace orlenza {

namespace {

// Indexed by the storage ordinal; LoadFromXML maps the saved Storage text back by this same order.
const char* const kStorageNames[] = {"None", "External", "Archive", "Embedded"};

// Upper-cases byte by byte; the cast keeps bytes above 127 from reaching toupper as negative
// values.
std::string Upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Turns Windows separators into '/', so stored names and prefixes compare the same way.
std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Every occurrence of `from` (compared ignoring case) replaced by `to`.
std::string ReplaceIgnoreCase(const std::string& s, const std::string& from, const std::string& to) {
    // An empty pattern would match at every position and never move i forward.
    if (from.empty()) return s;
    // Matching runs on upper-case copies, but text is cut from the original s, so the parts that
    // are kept keep their case; the positions line up because Upper leaves the length unchanged.
    const std::string us = Upper(s), uf = Upper(from);
    std::string out;
    size_t i = 0;
    for (;;) {
        size_t j = us.find(uf, i);
        if (j == std::string::npos) break;
        // Copies the text before the match, then the replacement, and continues right after the
        // match.
        out += s.substr(i, j - i) + to;
        i = j + from.size();
    }
    return out + s.substr(i);
}

} // namespace

// Values past rsEmbedded give "None" rather than reading past the table.
const char* ResourceStorageName(TdtpResourceStorage s) { return kStorageNames[s <= rsEmbedded ? s : 0]; }

// The environment override wins when it is set and not empty.
std::string ProgramFolder() {
    if (const char* env = std::getenv("ORLENZA_PROGRAM_DIR"); env && *env) {
        std::string d = env;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }
    // Otherwise the folder of the running executable, e.g. "/usr/bin/app" gives "/usr/bin" and
    // "/app" gives "/".
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // If the link cannot be read, the current directory stands in.
    if (n <= 0) return ".";
    std::string exe(buf, size_t(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
}

// Directories and other non-regular entries count as absent.
bool RegularFileExists(const std::string& APath) {
    struct stat st;
    return !APath.empty() && ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lists the paths to try for a resource file, most direct first: the stored name, then the
// relative name under the program folder, then the stored name with a legacy install prefix
// swapped for the program folder.
std::vector<std::string> ResourceFileCandidates(const std::string& AFileName, const std::string& ARelative) {
    std::vector<std::string> out;
    const std::string prog = ProgramFolder();
    // A name that starts with '.' holds only an extension (SetExtension stores the bare extension
    // on an empty name), so it is no path to try.
    const bool named = !AFileName.empty() && AFileName[0] != '.';
    if (named) out.push_back(Slashes(AFileName));
    if (!ARelative.empty()) out.push_back(prog + "/" + Slashes(ARelative));
    if (named) {
        // Older projects name files under the installation folder of the time.
        for (const char* prefix : {"C:\\Program Files\\ZENTRIVO\\Orlenza\\", "C:\\Program Files (x86)\\ZENTRIVO\\Orlenza\\"}) {
            std::string r = ReplaceIgnoreCase(Slashes(AFileName), Slashes(prefix), prog + "/");
            // A candidate is added only when the prefix actually matched, so no duplicate of the
            // stored name is listed.
            if (r != Slashes(AFileName)) out.push_back(r);
        }
    }
    return out;
}

// ---------------------------------------------------------------- TdtpResource

TdtpResource::TdtpResource() { TdtpResourceThread::ResourceAdd(this); }

// Unregisters the resource from TdtpResourceThread, which holds it from construction on.
TdtpResource::~TdtpResource() { TdtpResourceThread::ResourceRemove(this); }

// Leaves the shared lock held until the matching EndAccess, so every BeginAccess must be paired
// with exactly one EndAccess.
void TdtpResource::BeginAccess() {
    TdtpResourceThread::Lock().lock();
    ++FAccessCount;
}

// The guard locks once more and unlocks on exit, while the explicit unlock releases the hold taken
// by BeginAccess; the recursive count ends where it was before BeginAccess.
void TdtpResource::EndAccess() {
    auto& l = TdtpResourceThread::Lock();
    std::lock_guard<std::recursive_mutex> g(l);
    if (FAccessCount <= 0) RaiseError("Access count mismatch");
    --FAccessCount;
    l.unlock();
}

std::string TdtpResource::Extension() const { return ExtractFileExtLower(FFileName); }

// Swaps or appends the extension, e.g. "/a/b.jpg" with ".hck" gives "/a/b.hck", and "/a.d/b" gives
// "/a.d/b.hck", because a dot before the last separator belongs to a folder.
void TdtpResource::SetExtension(const std::string& v) {
    // With no name yet, only the extension is stored, e.g. ".hck".
    if (FFileName.empty()) {
        FFileName = v;
        return;
    }
    size_t slash = FFileName.find_last_of("/\\");
    size_t dot = FFileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) FFileName += v;
    else FFileName = FFileName.substr(0, dot) + v;
}

// A held or pending object outranks the stream, and a modified stream counts even when it is
// empty, since that emptiness still has to be written back.
TdtpMemoryState TdtpResource::GetMemoryState() const {
    if (FObjectRef || FObjectModified) return msObject;
    // The cast is needed only because Size is not const on TMapStream.
    if (const_cast<TMapStream&>(FStream).Size() > 0 || FStreamModified) return msStream;
    return msNone;
}

int64_t TdtpResource::ObjectSize() { return FObjectRef ? FStream.Size() : 0; }

int64_t TdtpResource::MemorySize() { return FStream.Size() + ObjectSize(); }

// Base versions raise so that a resource without a conversion either sets the OnObjectToStream /
// OnObjectFromStream handlers or overrides these.
void TdtpResource::ObjectToStream() { RaiseError("No method for object storing defined"); }
void TdtpResource::ObjectFromStream() { RaiseError("No method for object loading defined"); }

// Loads the bytes of a located source file into FStream.
void TdtpResource::StreamFromFile(const std::string& ALocated) {
    const std::string ext = Upper(ExtractFileExtLower(ALocated));
    std::vector<uint8_t> data = ReadImageFile(ALocated);
    // Vector formats are kept byte for byte; every other format goes through ImportReduce.
    if (ext == ".WMF" || ext == ".EMF" || ext == ".SVG") {
        FStream.Assign(data.data(), int64_t(data.size()));
        return;
    }
    // Caps the stored DPI itself, e.g. 600 becomes 300, so later size calculations see the same
    // value the reduction used.
    if (FDocumentDpi >= 300) FDocumentDpi = 300;
    FStream.Clear();
    ImportReduce(data, FStream, FDocumentWidth, FDocumentHeight, FDocumentDpi, ExtractFileExtLower(ALocated));
    FStream.SetPosition(0);
}

// ---- internal steps (lock held)

void TdtpResource::StoreObject() {
    // Does nothing unless the object has unsaved edits, so repeated calls are cheap.
    if (!FObjectModified) return;
    FStream.Clear();
    // A null object with the modified flag set means the content was removed; the stream stays
    // empty but is marked modified, so StoreStream deletes the archive copy.
    if (FObjectRef) {
        if (OnObjectToStream) OnObjectToStream(*this, FObjectRef);
        else ObjectToStream();
    }
    FStreamModified = true;
    FObjectModified = false;
}

// Makes sure FStream holds the current bytes.
void TdtpResource::LoadStream() {
    // Pending object edits are newer than any stored source, so they are serialised instead of
    // being reloaded.
    if (FObjectModified) {
        StoreObject();
        return;
    }
    // A dirty or already loaded stream is current; embedded and none storage have no source to
    // read here, because their bytes arrive through LoadFromXML or the load calls.
    if (FStreamModified || FStreamLoaded) return;
    if (FStorage == rsExternal) LoadExternalStream();
    else if (FStorage == rsArchive) LoadStreamFromArchive();
}

// Decodes the object from the stream unless unsaved object edits exist; an empty stream leaves the
// object null.
void TdtpResource::LoadObject() {
    if (FObjectModified) return;
    FObjectRef.reset();
    LoadStream();
    if (FStream.Size() > 0) {
        FStream.SetPosition(0);
        if (OnObjectFromStream) {
            std::unique_ptr<TResourceObject> o;
            OnObjectFromStream(*this, o);
            FObjectRef = std::move(o);
        } else {
            ObjectFromStream();
        }
    }
    FObjectModified = false;
}

// Writes the stream back to its external file or archive after any pending object edits have been
// serialised; embedded data is written only when the XML is saved.
void TdtpResource::StoreStream() {
    StoreObject();
    if (!FStreamModified) return;
    if (FStorage == rsExternal) WriteExternalFile();
    else if (FStorage == rsArchive) WriteStreamToArchive();
}

void TdtpResource::DropObject() {
    StoreObject();
    FObjectRef.reset();
}

// The stream is kept when the write did not succeed (e.g. an external file that may not be
// overwritten), because it is then the only copy of the edit.
void TdtpResource::DropStream() {
    StoreStream();
    if (!FStreamModified) {
        FStream.Clear();
        FStreamLoaded = false;
    }
}

// Moves one level at a time and checks the state again after each step, because a load can leave
// less than asked for, e.g. msNone to msObject stays at msNone when no source data is found.
void TdtpResource::DoSetMemoryState(TdtpMemoryState Target) {
    const TdtpMemoryState cur = GetMemoryState();
    if (cur == Target) return;
    switch (Target) {
    case msNone:
        if (cur == msObject) DropObject();
        if (GetMemoryState() == msStream) DropStream();
        break;
    case msStream:
        if (cur == msNone) LoadStream();
        else DropObject();
        break;
    case msObject:
        if (cur == msNone) LoadStream();
        if (GetMemoryState() == msStream) LoadObject();
        break;
    }
}

// Counts the change, notifies the handler and the owning document, then writes the stream back to
// its storage.
void TdtpResource::Changed() {
    ++FChangeCount;
    if (OnObjectChanged) OnObjectChanged(*this);
    if (FDocument) FDocument->ResourceChanged(*this);
    StoreStream();
}

// Reads the archive stream named FArchiveName; a read that throws leaves the stream empty instead
// of failing.
void TdtpResource::LoadStreamFromArchive() {
    FStream.Clear();
    FStreamModified = false;
    TsdStorage* a = FDocument ? FDocument->Archive() : nullptr;
    if (!FArchiveName.empty() && a) {
        try {
            if (a->StreamExists(FArchiveName)) a->StreamRead(FArchiveName, FStream);
        } catch (const std::exception&) {
            FStream.Clear();
        }
    }
    // Without an archive nothing was tried: keep the name for when there is one.
    if (FStream.Size() == 0 && a) FArchiveName.clear();
    FStream.SetPosition(0);
    FStreamLoaded = true;
}

// Writes only when the stream is dirty and the document has an archive; otherwise the dirty flag
// stays set for a later attempt.
void TdtpResource::WriteStreamToArchive() {
    TsdStorage* a = FDocument ? FDocument->Archive() : nullptr;
    if (!FStreamModified || !a) return;
    if (FStream.Size() > 0) {
        // The unique name is built from the current extension, e.g. ".jpg".
        if (FArchiveName.empty()) FArchiveName = a->GetUniqueStreamName(Extension());
        FStream.SetPosition(0);
        a->StreamWrite(FArchiveName, FStream);
        FStream.SetPosition(0);
    } else {
        // An empty stream deletes the archived copy instead of writing zero bytes.
        if (!FArchiveName.empty()) a->StreamDelete(FArchiveName);
        FArchiveName.clear();
    }
    FStreamModified = false;
}

// Overwrites the source file only when it already exists as a regular file and overwriting is
// allowed; in every other case FStreamModified stays set, which SaveToXml reads as an edit that
// must be embedded.
void TdtpResource::WriteExternalFile() {
    if (!FStreamModified || FFileName.empty() || FFileName[0] == '.' || !RegularFileExists(FFileName) ||
        !FAllowExternalOverwrite)
        return;
    if (FStream.Size() == 0) return;
    std::vector<uint8_t> b = FStream.ToBytes();
    TFileStream f(FFileName, fmCreate);
    f.WriteBuffer(b.data(), int64_t(b.size()));
    FStreamModified = false;
}

// Returns the first existing candidate path, then tries the document's own lookup, which may
// rewrite the name; on success the found name is kept as FFileName. Returns "" when nothing is
// found.
std::string TdtpResource::LocateSourceFile() {
    for (auto& c : ResourceFileCandidates(FFileName, FRelativeFileName))
        if (RegularFileExists(c)) return c;
    std::string name = FFileName;
    if (FDocument && !name.empty() && name[0] != '.' && FDocument->LocateFilename(name) && RegularFileExists(name)) {
        FFileName = name;
        return name;
    }
    return {};
}

// Reads the located source file into FStream, leaving it empty and clean when no file is found.
void TdtpResource::LoadExternalStream() {
    FStream.Clear();
    FStreamModified = false;
    const std::string located = LocateSourceFile();
    if (located.empty()) return;
    StreamFromFile(located);
    FStream.SetPosition(0);
    FStreamLoaded = true;
    // For storages other than external, the file bytes must end up in the document, so the stream
    // is marked dirty; archive storage also names its stream after the file.
    switch (FStorage) {
    case rsNone:
    case rsEmbedded: FStreamModified = true; break;
    case rsArchive:
        FArchiveName = FFileName;
        FStreamModified = true;
        break;
    case rsExternal: break;
    }
}

// Resets content and names but keeps FStorage and the document link; Changed is raised only when a
// live object is discarded.
void TdtpResource::ClearInternal() {
    ++FChangeCount;
    FSourceFingerprint = {};
    FStream.Clear();
    FArchiveName.clear();
    FFileName.clear();
    FRelativeFileName.clear();
    FDocumentWidth = FDocumentHeight = FDocumentDpi = 0;
    FObjectModified = false;
    FStreamModified = false;
    FStreamLoaded = false;
    if (FObjectRef) {
        FObjectRef.reset();
        Changed();
    }
}

// ---- public operations

TResourceObject* TdtpResource::ObjectRef() {
    // The lock is held throughout, but the returned pointer stays valid only as long as the object
    // is neither dropped nor replaced.
    TResourceAccess acc(*this);
    TdtpResourceThread::ResourceUpdate(this);
    DoSetMemoryState(msObject);
    return FObjectRef.get();
}

// Takes ownership of a new object and marks it as unsaved edits; StoreStream, run from Changed,
// serialises it right away.
void TdtpResource::SetObjectRef(std::unique_ptr<TResourceObject> Value) {
    TResourceAccess acc(*this);
    if (Value.get() == FObjectRef.get()) {
        (void)Value.release(); // the same object: ownership was already ours
        return;
    }
    FObjectRef = std::move(Value);
    FObjectModified = true;
    TdtpResourceThread::ResourceUpdate(this);
    Changed();
}

// Public form of DoSetMemoryState, run under the shared lock.
void TdtpResource::SetMemoryState(TdtpMemoryState Target) {
    TResourceAccess acc(*this);
    DoSetMemoryState(Target);
}

// Stores the absolute, normalised path, e.g. "/opt/app/img/../a.jpg" becomes "/opt/app/a.jpg", and
// its path relative to the program folder, e.g. "a.jpg" when the program folder is "/opt/app".
void TdtpResource::SetSourceNames(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(name), ec).lexically_normal();
    // If the absolute path cannot be formed, the name is kept as given.
    FFileName = ec ? name : full.string();
    fs::path rel = full.lexically_relative(fs::path(ProgramFolder()));
    // When no relative path can be formed, the full name is used as the relative name too.
    FRelativeFileName = rel.empty() ? FFileName : rel.string();
}

// Same storage rules as the end of LoadExternalStream, for bytes supplied by the caller rather
// than read here.
void TdtpResource::MarkLoadedStream() {
    FStream.SetPosition(0);
    FStreamLoaded = true;
    switch (FStorage) {
    case rsNone:
    case rsEmbedded: FStreamModified = true; break;
    case rsArchive:
        FArchiveName = FFileName;
        FStreamModified = true;
        break;
    case rsExternal: break;
    }
}

// Reads and reduces one file without any resource or lock, so it can run on worker threads;
// failures are returned in Error instead of being thrown.
TImportedFile ImportFileForResource(const std::string& AFileName, float DocumentWidth, float DocumentHeight,
                                    float DocumentDpi) {
    TImportedFile r;
    r.FileName = AFileName;
    try {
        std::vector<uint8_t> data = ReadImageFile(AFileName);
        const std::string ext = Upper(ExtractFileExtLower(AFileName));
        if (ext == ".WMF" || ext == ".EMF" || ext == ".SVG") {
            r.Bytes = std::move(data);
            return r;
        }
        TMemoryStream out;
        // DPI is capped at 300 for the reduction, as in StreamFromFile.
        ImportReduce(data, out, DocumentWidth, DocumentHeight, std::min(DocumentDpi, 300.0f),
                     ExtractFileExtLower(AFileName));
        r.Bytes = out.Bytes();
    } catch (const std::bad_alloc&) {
        r.Error = "out of memory";
    } catch (const std::exception& e) {
        r.Error = e.what();
    }
    return r;
}

std::vector<TImportedFile> ImportFilesForResources(const std::vector<std::string>& AFileNames, float DocumentWidth,
                                                   float DocumentHeight, float DocumentDpi) {
    // Each worker writes only its own slot, so the results keep the order of the input names and
    // need no lock.
    std::vector<TImportedFile> out(AFileNames.size());
    TWorkerPool::Instance().ParallelRows(0, int(AFileNames.size()), [&](int i) {
        out[size_t(i)] = ImportFileForResource(AFileNames[size_t(i)], DocumentWidth, DocumentHeight, DocumentDpi);
    });
    return out;
}

// Installs bytes produced by ImportFileForResource; an import error is raised before any state
// changes.
void TdtpResource::LoadFromImported(const TImportedFile& AFile, float DocumentWidth, float DocumentHeight,
                                    float DocumentDpi) {
    if (!AFile.Error.empty()) RaiseError(AFile.Error);
    TResourceAccess acc(*this);
    const std::string name = AFile.FileName;
    ClearInternal();
    SetSourceNames(name);
    FDocumentWidth = DocumentWidth;
    FDocumentHeight = DocumentHeight;
    const std::string ext = Upper(ExtractFileExtLower(AFile.FileName));
    const bool metafile = ext == ".WMF" || ext == ".EMF" || ext == ".SVG";
    // The 300 DPI cap matches the one the import used; metafiles keep the DPI given.
    FDocumentDpi = metafile ? DocumentDpi : std::min(DocumentDpi, 300.0f);
    FStream.Assign(AFile.Bytes.data(), int64_t(AFile.Bytes.size()));
    MarkLoadedStream();
    // Archive storage writes at once, so the archive stream exists before the document is
    // notified.
    if (FStream.Size() > 0 && FStreamModified && FStorage == rsArchive) WriteStreamToArchive();
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
    Changed();
}

void TdtpResource::LoadFromFile(const std::string& AFileName, float DocumentWidth, float DocumentHeight,
                                float DocumentDpi) {
    TResourceAccess acc(*this);
    const std::string name = AFileName; // it may be our own FileName, which clearing empties
    ClearInternal();
    SetSourceNames(name);
    FDocumentWidth = DocumentWidth;
    FDocumentHeight = DocumentHeight;
    FDocumentDpi = DocumentDpi;
    // The file is read and reduced here, on the calling thread, under the lock.
    LoadExternalStream();
    if (FStream.Size() > 0 && FStreamModified && FStorage == rsArchive) WriteStreamToArchive();
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
    Changed();
}

// Points the resource at another file without reading it; the stream reloads from the new name on
// next use.
void TdtpResource::Relink(const std::string& ANewFileName) {
    TResourceAccess acc(*this);
    // The fingerprint survives the renaming, so the saved size and hash still describe the
    // original file.
    const TFileFingerprint keep = FSourceFingerprint;
    FObjectRef.reset();
    FObjectModified = false;
    FStream.Clear();
    FStreamModified = false;
    FStreamLoaded = false;
    ++FChangeCount;
    SetSourceNames(ANewFileName);
    FSourceFingerprint = keep;
    Changed();
}

// Fingerprints a file by its size and a hash of its first kFingerprintBytes bytes; a file shorter
// than that hashes only the bytes read.
bool FileFingerprintOf(const std::string& APath, TFileFingerprint& AOut) {
    if (!RegularFileExists(APath)) return false;
    FILE* f = std::fopen(APath.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> head(kFingerprintBytes);
    const size_t n = std::fread(head.data(), 1, head.size(), f);
    // The size comes from seeking to the end after the head read, so a failed read or seek returns
    // false.
    const bool ok = !std::ferror(f) && std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    std::fclose(f);
    if (!ok || size < 0) return false;
    // Each byte is XORed into the running value, which is then multiplied by a fixed prime.
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= head[i];
        h *= 0x100000001b3ull;
    }
    AOut = {int64_t(size), h};
    return true;
}

void TdtpResource::LoadFromFile(const std::string& AFileName) {
    // Unlike the four-argument form, a missing file raises here instead of leaving the resource
    // empty.
    if (!RegularFileExists(AFileName)) RaiseError(FormatMsg("File does not exist: %s", AFileName));
    // The document size and DPI are all 0.
    LoadFromFile(AFileName, 0, 0, 0);
}

// Copies Count bytes from S's current position; a Count of 0 copies the whole of S from its start.
// A null S leaves the resource empty but marked modified.
void TdtpResource::LoadFromStream(TStream* S, const std::string& AExtension, int64_t Count) {
    TResourceAccess acc(*this);
    ClearInternal();
    SetExtension(AExtension);
    if (S) {
        if (Count == 0) {
            S->SetPosition(0);
            Count = S->Size();
        }
        FStream.SetPosition(0);
        FStream.CopyFrom(*S, Count);
        FStream.SetPosition(0);
    }
    FStreamModified = true;
    if (FStorage == rsArchive) WriteStreamToArchive();
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
    Changed();
}

void TdtpResource::SaveToFile(const std::string& AFileName, bool AllowOverwrite) {
    struct stat st;
    // Checks for an existing file before taking the lock; existence includes directories and other
    // entries.
    if (::stat(AFileName.c_str(), &st) == 0 && !AllowOverwrite) RaiseError("File already exists");
    TResourceAccess acc(*this);
    // Pending object edits are serialised and the stream is loaded from its storage, so the file
    // gets the current bytes.
    StoreObject();
    LoadStream();
    if (FStream.Size() == 0) RaiseError("Resource is empty");
    std::vector<uint8_t> b = FStream.ToBytes();
    TFileStream f(AFileName, fmCreate);
    f.WriteBuffer(b.data(), int64_t(b.size()));
}

// Answers without reading any data: only the presence of the source is checked.
bool TdtpResource::IsEmpty() {
    TResourceAccess acc(*this);
    if (GetMemoryState() != msNone) return false;
    switch (FStorage) {
    case rsExternal:
        for (auto& c : ResourceFileCandidates(FFileName, FRelativeFileName))
            if (RegularFileExists(c)) return false;
        return true;
    case rsArchive: {
        TsdStorage* a = FDocument ? FDocument->Archive() : nullptr;
        return !a || FArchiveName.empty() || !a->StreamExists(FArchiveName);
    }
    default: return true;
    }
}

void TdtpResource::Clear() {
    TResourceAccess acc(*this);
    ClearInternal();
}

// Loads the stream under the old storage, then marks it dirty so StoreStream writes it to the new
// one.
void TdtpResource::SetStorage(TdtpResourceStorage Value) {
    TResourceAccess acc(*this);
    if (Value == FStorage) return;
    LoadStream();
    FStorage = Value;
    FStreamModified = true;
    // The file name is borrowed as an archive name when it is longer than 4 characters, e.g.
    // "a.jpg".
    if (FArchiveName.empty() && FFileName.size() > 4) FArchiveName = FFileName;
    StoreStream();
}

void TdtpResource::AddArchiveResourceNames(std::vector<std::string>& Names) {
    TResourceAccess acc(*this);
    if (FStorage == rsArchive && !FArchiveName.empty()) Names.push_back(FArchiveName);
}

// Frees memory only when no one holds access; sources that can be read again drop to nothing,
// while embedded or storage-less resources keep their stream because it is their only copy.
void TdtpResource::Drop() {
    std::lock_guard<std::recursive_mutex> g(TdtpResourceThread::Lock());
    if (FAccessCount > 0) return;
    if (FStorage == rsExternal || FStorage == rsArchive) DoSetMemoryState(msNone);
    else DoSetMemoryState(msStream);
}

// Copies the settings through an XML round trip, then gives the copy its own data.
void TdtpResource::Assign(TdtpResource& Source) {
    if (&Source == this) return;
    TResourceAccess acc(*this);
    pugi::xml_document doc;
    TXmlNode node = doc.append_child("Resource");
    Source.SaveToXml(node);
    LoadFromXML(node);
    // The copy must not share the source's archive stream name.
    FArchiveName.clear();
    if (FStorage == rsExternal || FStorage == rsArchive) {
        // Another document cannot reach the source's file or archive through its own document, so
        // the bytes are copied and marked to be written.
        if (FDocument != Source.FDocument) {
            TResourceAccess sacc(Source);
            Source.LoadStream();
            std::vector<uint8_t> b = Source.FStream.ToBytes();
            FStream.Assign(b.data(), int64_t(b.size()));
            FStreamModified = true;
        } else if (FStorage == rsArchive) {
            // The copy must get an archive stream of its own: with its name
            // emptied and the stream unmarked, a trim would drop the only copy.
            FStreamModified = FStream.Size() > 0;
        }
    }
}

// Embeds the stream as Base64; once the bytes are in the XML, the stream counts as saved.
void TdtpResource::WriteDataBlock(TXmlNode ANode) {
    if (FStream.Size() == 0) return;
    TXmlNode d = ANode.append_child("Data");
    WriteInt(d, "Size", FStream.Size());
    WriteString(d, "Filter", "Base64");
    WriteString(d, "Buffer", XmlBase64Encode(FStream.ToBytes()));
    FStreamModified = false;
}

// Writes any pending edits to the resource's own storage first, so the XML refers to current data.
void TdtpResource::SaveToXml(TXmlNode ANode) {
    TResourceAccess acc(*this);
    StoreObject();
    if (FStorage == rsExternal) {
        WriteExternalFile();
        // An edit that could not go back into the external file (quarter
        // turn, colour adjustment, retouch) is embedded so it is never lost.
        if (FStreamModified && FStream.Size() > 0) FStorage = rsEmbedded;
    } else if (FStorage == rsArchive) {
        WriteStreamToArchive();
    }
    // Values are read back by LoadFromXML under the same keys.
    WriteString(ANode, "ClassName", ClassName());
    if (FStorage == rsEmbedded) WriteDataBlock(ANode);
    WriteString(ANode, "ArchiveName", FArchiveName);
    WriteString(ANode, "FileName", FFileName);
    WriteString(ANode, "Storage", ResourceStorageName(FStorage));
    WriteString(ANode, "RelativeFileName", FRelativeFileName);
    WriteFloat(ANode, "BitmapWidth", FDocumentWidth);
    WriteFloat(ANode, "BitmapHeight", FDocumentHeight);
    WriteFloat(ANode, "BitmapDpi", FDocumentDpi);
    // The fingerprint is stored as its size and 16 hex digits of the hash.
    if (FStorage == rsExternal) {
        // Taken afresh while the file is there (it may have been edited);
        // kept while it is missing, so a moved file can still be recognised.
        for (auto& c : ResourceFileCandidates(FFileName, FRelativeFileName)) {
            TFileFingerprint f;
            if (RegularFileExists(c) && FileFingerprintOf(c, f)) {
                FSourceFingerprint = f;
                break;
            }
        }
        if (FSourceFingerprint.Known()) {
            WriteInt(ANode, "FileSize", FSourceFingerprint.Size);
            char hex[17];
            // %016llx zero-pads, so the text is always 16 characters, which LoadFromXML requires.
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(FSourceFingerprint.Head));
            WriteString(ANode, "FileHead", hex);
        }
    }
}

// Restores the fields written by SaveToXml, then loads data according to the storage.
void TdtpResource::LoadFromXML(TXmlNode ANode) {
    TResourceAccess acc(*this);
    ClearInternal();
    FArchiveName = ReadString(ANode, "ArchiveName");
    FFileName = ReadString(ANode, "FileName");
    const std::string storage = ReadString(ANode, "Storage");
    FRelativeFileName = ReadString(ANode, "RelativeFileName");
    FDocumentWidth = float(ReadFloat(ANode, "BitmapWidth", 0));
    FDocumentHeight = float(ReadFloat(ANode, "BitmapHeight", 0));
    FDocumentDpi = float(ReadFloat(ANode, "BitmapDpi", 0));
    // An unknown Storage text leaves FStorage as it was, since ClearInternal does not reset it.
    for (int i = 0; i <= rsEmbedded; ++i)
        if (storage == kStorageNames[i]) FStorage = TdtpResourceStorage(i);
    {
        // Both or neither: a size without its hash recognises nothing.
        const int64_t size = ReadInt(ANode, "FileSize", -1);
        const std::string head = ReadString(ANode, "FileHead");
        char* end = nullptr;
        // The whole text must parse as 16 hex digits; strtoull leaves end where parsing stopped.
        const unsigned long long h = head.size() == 16 ? std::strtoull(head.c_str(), &end, 16) : 0;
        if (size >= 0 && end == head.c_str() + head.size() && head.size() == 16) FSourceFingerprint = {size, h};
    }
    switch (FStorage) {
    case rsExternal:
        // The document can ask for external files to be read later, on first use.
        if (FDocument && FDocument->DeferExternalStreams()) break; // read when needed
        // A missing or unreadable external file leaves the resource empty
        // (shown as a placeholder); it must not make the page unloadable.
        try {
            LoadExternalStream();
        } catch (const std::bad_alloc&) {
            // Running out of memory is not treated as a missing file and is passed on.
            throw;
        } catch (const std::exception&) {
            FStream.Clear();
            FStreamModified = false;
        }
        break;
    case rsArchive: LoadStreamFromArchive(); break;
    case rsEmbedded: {
        TXmlNode d = ANode.child("Data");
        const int64_t size = d ? ReadInt(d, "Size", 0) : 0;
        if (size == 0) break;
        const std::string filter = ReadString(d, "Filter");
        // An empty filter is read as Base64.
        if (filter != "BinHex" && filter != "Base64" && !filter.empty()) RaiseError("Unsupported binary encoding");
        if (!d.child("Buffer")) break;
        const std::string text = ReadString(d, "Buffer");
        TBytes bytes = filter == "BinHex" ? XmlBinHexDecode(text) : XmlBase64Decode(text);
        // The saved size may be smaller than the decoded bytes; only the first size bytes are
        // kept.
        if (size < 0 || uint64_t(size) > bytes.size()) RaiseError("Resource data size does not match its buffer");
        FStream.Assign(bytes.data(), size);
        FStream.SetPosition(0);
        break;
    }
    case rsNone: break;
    }
}

// ---------------------------------------------------------------- TdtpBitmapResource

TBitmap32* TdtpBitmapResource::Bitmap() {
    // ObjectRef loads the object if needed; nullptr when the object is missing or is not a bitmap.
    auto* o = dynamic_cast<TBitmapObject*>(ObjectRef());
    return o ? &o->Bitmap : nullptr;
}

// Replaces the pixels with a copy of Value, or clears the resource when Value is null.
void TdtpBitmapResource::SetBitmap(const TBitmap32* Value) {
    TResourceAccess acc(*this);
    if (!FObjectRef) {
        // A new bitmap blends when drawn, and defaults to the ".hck" extension so it can be
        // serialised.
        auto o = std::make_unique<TBitmapObject>();
        o->Bitmap.SetDrawMode(dmBlend);
        o->Bitmap.SetCombineMode(cmMerge);
        FObjectRef = std::move(o);
        if (Extension().empty()) SetExtension(".hck");
    }
    if (Value) {
        auto* o = dynamic_cast<TBitmapObject*>(FObjectRef.get());
        if (!o) {
            FObjectRef = std::make_unique<TBitmapObject>();
            o = static_cast<TBitmapObject*>(FObjectRef.get());
        }
        // Copying a bitmap onto itself is skipped; the object is still marked modified.
        if (&o->Bitmap != Value) {
            o->Bitmap.SetSize(Value->Width(), Value->Height());
            if (Value->PixelCount() > 0)
                std::copy(Value->Bits(), Value->Bits() + Value->PixelCount(), o->Bitmap.Bits());
        }
        FObjectModified = true;
        TdtpResourceThread::ResourceUpdate(this);
    } else {
        ClearInternal();
    }
    Changed();
}

void TdtpBitmapResource::LoadFromBitmap(const TBitmap32* ABitmap, const std::string& AExtension) {
    TResourceAccess acc(*this);
    ClearInternal();
    SetExtension(AExtension);
    SetBitmap(ABitmap);
    if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
}

// The upright size of a JPEG or PNG file from its first bytes (a larger part
// of the file when its header runs past them); false for other formats or
// when the header cannot be read.
static bool ProbeFileHead(const std::string& path, int& width, int& height) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> head;
    bool ok = false;
    for (size_t want : {size_t(256) << 10, size_t(4) << 20}) {
        head.resize(want);
        std::rewind(f);
        head.resize(std::fread(head.data(), 1, want, f));
        const TImageFormat fmt = SniffImageFormat(TByteSpan(head.data(), head.size()));
        if (fmt != ifJpeg && fmt != ifPng) break;
        try {
            const TImageInfo info = ProbeImage(TByteSpan(head.data(), head.size()));
            // Orientations 5 to 8 turn the image a quarter, so width and height swap, e.g.
            // 4000x3000 becomes 3000x4000.
            const bool swap = info.Orientation >= 5 && info.Orientation <= 8;
            width = swap ? info.Height : info.Width;
            height = swap ? info.Width : info.Height;
            ok = width > 0 && height > 0;
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok || head.size() < want) break;
    }
    std::fclose(f);
    return ok;
}

// Returns the size the decoded bitmap has or will have, avoiding a full decode where possible.
TPoint TdtpBitmapResource::ImageSize() {
    TResourceAccess acc(*this);
    if (!FObjectRef && !FObjectModified) {
        // An external photo not read yet: its header gives the size the
        // import reduction will make of it, so showing a page (and checking
        // its photos) does not read, decode and reduce every file first.
        if (FStorage == rsExternal && !FStreamModified && !FStreamLoaded) {
            const std::string located = LocateSourceFile();
            if (located.empty()) return TPoint(0, 0);
            const TdtpRasterClass* cls = GetRasterClass(located);
            int w = 0, h = 0;
            // Only for formats that load from a stream, since those are the ones StreamFromFile
            // runs through the import reduction.
            if (HasOption(GetRasterOptions(cls), ofLoadStream) && ProbeFileHead(located, w, h))
                return ImportReduceSize(w, h, FDocumentWidth, FDocumentHeight, FDocumentDpi);
        }
        LoadStream();
        if (FStream.Size() == 0) return TPoint(0, 0);
        const TdtpRasterClass* cls = GetRasterClass(Extension());
        // For data handled by the general codec class, or with no class, a JPEG or PNG header
        // gives the size without decoding.
        if (!cls || cls == &TdtpAllFormat::StaticClass()) {
            uint8_t head[64] = {};
            FStream.SetPosition(0);
            const int64_t n = FStream.Read(head, sizeof head);
            FStream.SetPosition(0);
            const TImageFormat f = SniffImageFormat(TByteSpan(head, size_t(n)));
            if (f == ifJpeg || f == ifPng) {
                // The decode's own rules: orientation, then the import
                // reduction to the page the image was imported for.
                std::vector<uint8_t> data = FStream.ToBytes();
                TImageInfo info = ProbeImage(data);
                const bool swap = info.Orientation >= 5 && info.Orientation <= 8;
                return ImportReduceSize(swap ? info.Height : info.Width, swap ? info.Width : info.Height,
                                        FDocumentWidth, FDocumentHeight, FDocumentDpi);
            }
        }
    }
    // Other formats are decoded in full to learn their size.
    TBitmap32* b = Bitmap();
    return b ? TPoint(b->Width(), b->Height()) : TPoint(0, 0);
}

// Decodes a JPEG at a reduced size for display; it works only on data not yet decoded, with scale
// in (0, 0.875].
bool TdtpBitmapResource::DecodeScaled(double scale, TBitmap32& out, TPoint& fullSize) {
    if (!(scale > 0) || scale > 0.875) return false;
    TResourceAccess acc(*this);
    if (FObjectRef || FObjectModified) return false;
    LoadStream();
    if (FStream.Size() == 0) return false;
    const TdtpRasterClass* cls = GetRasterClass(Extension());
    // Only data handled by the general codec class, or with no registered class, is decoded this
    // way.
    if (cls && cls != &TdtpAllFormat::StaticClass()) return false;
    uint8_t head[4] = {};
    FStream.SetPosition(0);
    const int64_t n = FStream.Read(head, sizeof head);
    FStream.SetPosition(0);
    if (SniffImageFormat(TByteSpan(head, size_t(n))) != ifJpeg) return false;
    fullSize = ImageSize();
    if (fullSize.X <= 0 || fullSize.Y <= 0) return false;
    std::vector<uint8_t> data = FStream.ToBytes();
    TDecodeOptions o;
    // E.g. a 4000x3000 image at 0.25 asks for 1000x750; the request is never below 1 pixel.
    o.RequestWidth = std::max(1, int(std::ceil(fullSize.X * scale)));
    o.RequestHeight = std::max(1, int(std::ceil(fullSize.Y * scale)));
    DecodeImage(data, out, o);
    // False when the decoder did not shrink both sides, so the caller can fall back to the full
    // image.
    return out.Width() < fullSize.X && out.Height() < fullSize.Y;
}

// For edits made directly on the bitmap returned by Bitmap(): marks the object dirty and writes it
// back through Changed.
void TdtpBitmapResource::BitmapChanged() {
    TResourceAccess acc(*this);
    FObjectModified = true;
    Changed();
}

// Encodes the bitmap into FStream in the format of the current extension.
void TdtpBitmapResource::ObjectToStream() {
    auto* o = dynamic_cast<TBitmapObject*>(FObjectRef.get());
    const TdtpRasterClass* cls = GetRasterClass(Extension());
    // No registered format, or one that cannot write a stream: store as HCK
    // rather than lose the edit.
    if (!cls || !HasOption(GetRasterOptions(cls), ofSaveStream)) SetExtension(".hck");
    TdtpImageFiler f;
    f.SetStream(&FStream);
    f.SetExtension(Extension());
    if (o) f.SaveDib(&o->Bitmap);
    FStream.SetPosition(0);
}

// Decodes page 0 of the stream; the document values are passed on to the filer, as the import used
// them.
void TdtpBitmapResource::ObjectFromStream() {
    auto o = std::make_unique<TBitmapObject>();
    o->Bitmap.SetDrawMode(dmBlend);
    o->Bitmap.SetCombineMode(cmMerge);
    TdtpImageFiler f;
    f.SetStream(&FStream);
    f.SetExtension(Extension());
    f.SetPage(0);
    f.SetDocumentValues(FDocumentWidth, FDocumentHeight, FDocumentDpi);
    FStream.SetPosition(0);
    f.LoadDib(&o->Bitmap);
    FObjectRef = std::move(o);
}

// Formats that load from a stream keep the file bytes (after reduction); others are decoded from
// the file and stored as HCK bytes under the ".hck" extension.
void TdtpBitmapResource::StreamFromFile(const std::string& ALocated) {
    const TdtpRasterClass* cls = GetRasterClass(ALocated);
    if (HasOption(GetRasterOptions(cls), ofLoadStream)) {
        TdtpResource::StreamFromFile(ALocated);
        return;
    }
    TBitmap32 bmp;
    TdtpImageFiler f;
    f.SetFileName(ALocated);
    f.LoadDib(&bmp);
    TBytes b = HckEncode(bmp);
    FStream.Assign(b.data(), int64_t(b.size()));
    SetExtension(".hck");
}

// Counts 4 bytes per pixel, e.g. 1000x1000 pixels give 4,000,000.
int64_t TdtpBitmapResource::ObjectSize() {
    auto* o = dynamic_cast<TBitmapObject*>(FObjectRef.get());
    return o ? o->Bitmap.PixelCount() * 4 : 0;
}

} // namespace orlenza
