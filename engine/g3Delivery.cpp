// Delivery of text forms, images and files to the client, and file transfer to the client.
#include <dirent.h>
#include <sys/sysinfo.h>

#include <algorithm>

#include "g3ClientConsts.h"
#include "g3Paths.h"
#include "g3Resources.h"
#include "g3ServInternal.h"
#include "u3Base64.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace g3 {

namespace {

constexpr std::int64_t kMaxChunk = 8 * 1024 * 1024;
constexpr const char* kNone = "snil";

// The file `name` in `dir` (a folder ending with '/'), matched without regard to case; empty
// when there is none.
std::string FindFileNoCase(const std::string& dir, const std::string& name) {
    if (u3::FileExists(dir + name)) return dir + name;
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (u3::SameText(e->d_name, name) && u3::FileExists(dir + e->d_name)) {
                found = dir + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// A text file read as lines, each ended by CR LF.
bool ReadTextLines(const std::string& path, std::string& text) {
    std::string bytes;
    if (!u3::ReadFileText(path, bytes)) return false;
    text = u3::CrLfLines(bytes);
    return true;
}

bool HasSeparator(const std::string& name) {
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// Bytes of memory and swap still available, the figure that bounds one chunk.
std::int64_t AvailablePageFileBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return (static_cast<std::int64_t>(info.freeram) + static_cast<std::int64_t>(info.freeswap)) *
           static_cast<std::int64_t>(info.mem_unit);
}

}  // namespace

bool TServerUser::IsPathAllowed(const std::string& path) {
    if (fTempDir.empty() || path.empty()) return false;
    return IsPathInside(path, fTempDir);
}

bool TServerUser::IsResourcePathAllowed(const std::string& path) {
    return IsPathAllowed(path) || IsPathInside(path, GetConfigDir());
}

void TServerUser::RefusePath(const std::string& name, const std::string& kind,
                             const std::string& path) {
    detail::LogProcess(1,
                       "An attempt to get file " + name + " of type " + kind + ". Path: " + path);
}

std::string TServerUser::GetFormFileName(const std::string& name) {
    if (name.empty() || HasSeparator(name)) return std::string();
    return FindFileNoCase(GetConfigDir() + "tfm/", name + ".tfm");
}

std::string TServerUser::GetImageFileName(const std::string& name) {
    if (name.empty() || HasSeparator(name)) return std::string();
    return FindFileNoCase(GetConfigDir() + "img/", name + ".png");
}

std::string TServerUser::IGetFile(const std::string& name, const std::string& kind,
                                  const std::string& path) {
    if (!ServerApplication()) return kNone;
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    std::string answer;
    bool quiet = false;
    try {
        answer = GetFileLocked(name, kind, path, quiet);
    } catch (const std::exception& e) {
        u3::LogErrorIn("TServerUser.IGetFile", e.what());
        answer = kNone;
        quiet = false;
    }
    if (answer.empty()) answer = kNone;
    if (answer == kNone && !quiet) Log(1, "Can not found file - " + name + " , type - " + kind);
    return answer;
}

std::string TServerUser::GetFileLocked(const std::string& name, const std::string& kind,
                                       const std::string& path, bool& quiet) {
    static const char* const kKinds[] = {"FORM", "IMAGE", "TREE",  "FILE",  "XML",
                                         "PART", "BPART", "JFORM", "JIMAGE"};
    const std::string k = u3::UpperCase(kind);
    if (std::find(std::begin(kKinds), std::end(kKinds), k) == std::end(kKinds)) return kNone;
    TServerApplication* app = ServerApplication();

    if (k == "FILE" || k == "XML" || k == "PART" || k == "BPART") {
        // Files of the session's own folder; paths naming an update live under the application
        // home. Links and ".." are resolved before the test.
        bool allowed = IsPathAllowed(path);
        if (!allowed && path.find("Update") != std::string::npos)
            allowed = IsPathInside(path, GetApplHome());
        if (!allowed) {
            RefusePath(name, kind, path);
            quiet = true;
            return kNone;
        }
    }

    if (k == "FORM" || k == "JFORM") {
        const bool java = k == "JFORM";
        Log(3, (java ? "Sent java form: " : "Sent form: ") + name);
        if (!app) return kNone;
        // A name with a '.' is a path; it is read only inside the allowed folders.
        std::string file;
        bool refused = false;
        if (name.find('.') != std::string::npos) {
            if (IsResourcePathAllowed(name))
                file = ResolvePath(name);
            else
                refused = true;
        } else if (HasSeparator(name)) {
            refused = true;
        } else if (java) {
            file = FindFileNoCase(GetConfigDir() + "tfm/", name + ".xml");
        } else {
            file = GetFormFileName(name);
        }
        std::string text;
        if (!file.empty() && u3::FileExists(file) && ReadTextLines(file, text))
            return java ? app->TranslateXMLForm(*this, text, file)
                        : app->TranslateTextForm(*this, text, file);
        // Then the resource held in the program.
        const std::string resource = name + (java ? "_xml" : "_tfm");
        if (LoadResourceToString(resource, text))
            return java ? app->TranslateXMLForm(*this, text, resource)
                        : app->TranslateTextForm(*this, text, resource);
        if (refused) {
            RefusePath(name, kind, name);
            quiet = true;
        }
        return kNone;
    }

    if (k == "IMAGE" || k == "JIMAGE" || k == "TREE") {
        std::string file;
        std::string answer;
        if (k == "TREE") {
            file = u3::ExtractFilePath(u3::GetExeFileName()) + "tree.dat";
        } else if (HasSeparator(name) || name.find("..") != std::string::npos) {
            RefusePath(name, kind, name);
            quiet = true;
            return kNone;
        } else if (k == "IMAGE") {
            file = GetImageFileName(name);
        } else {
            file = FindFileNoCase(GetConfigDir() + "img/", name + ".gif");
        }
        if (!file.empty() && u3::FileExists(file)) {
            answer = u3::EncodeFileBase64(file);
        } else if (k == "IMAGE") {
            std::string bytes;
            if (LoadProgramResource(name + "_png", bytes)) answer = u3::EncodeStringBase64(bytes);
        }
        const std::string what = k == "JIMAGE" ? "Sent GIF image: " : "Sent image: ";
        Log(4, what + name + " " + file, answer + "\r\n");
        Log(3, what + name + " " + file);
        return answer;
    }

    if (k == "FILE" || k == "XML") {
        const std::string file = ResolvePath(path);  // read exactly what was checked
        std::string answer;
        if (u3::FileExists(file)) answer = u3::EncodeFileBase64(file);
        if (k == "XML") {
            Log(3, "Sent XML: " + path);
        } else {
            Log(4, "Sent image: " + name + " " + file, answer + "\r\n");
            Log(3, "Sent image: " + name + " " + file);
        }
        return answer;
    }

    return ReadPart(path, k == "BPART", quiet);
}

std::string TServerUser::ReadPart(const std::string& path, bool begin, bool& quiet) {
    const std::string key = u3::UpperCase(path);
    auto it = std::find_if(fPartFiles.begin(), fPartFiles.end(),
                           [&](const auto& p) { return p->Key == key; });
    if (begin) {
        Log(3, "Sent file: " + path);
        if (it != fPartFiles.end()) {
            fPartFiles.erase(it);
        }
        auto part = std::make_unique<TPartFile>();
        part->Key = key;
        const std::string file = ResolvePath(path);
        if (u3::FileExists(file)) part->Stream.open(file, std::ios::binary);
        if (part->Stream.is_open()) part->Size = u3::GetFileSize64(file);
        if (!part->Stream.is_open() || !part->Stream || part->Size < 0)
            throw EEngineError("Cannot open file \"" + path + "\"");
        fPartFiles.push_back(std::move(part));
        it = std::prev(fPartFiles.end());
    } else if (it == fPartFiles.end()) {
        quiet = true;
        return kNone;
    }
    TPartFile& part = **it;
    std::int64_t left = std::max<std::int64_t>(0, part.Size - part.Position);
    std::int64_t limit = AvailablePageFileBytes() / 640 * 64;
    if (limit <= 0) limit = kMaxChunk;
    std::int64_t size = std::min({left, kMaxChunk, limit});
    std::string chunk(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        part.Stream.read(chunk.data(), size);
        chunk.resize(static_cast<std::size_t>(part.Stream.gcount()));
    }
    part.Position += static_cast<std::int64_t>(chunk.size());
    std::string answer = u3::EncodeStringBase64(chunk);
    if (answer.empty() && part.Size == 0) answer = "sizezero";
    if (part.Position >= part.Size || chunk.size() < static_cast<std::size_t>(size))
        fPartFiles.erase(it);
    return answer;
}

// ---- file transfer to the client ----

void TServerUser::SendFiles(const std::string& prefix, const std::vector<std::string>& files,
                            const std::string& finalEvent, bool keepGoing) {
    fTransferPrefix = prefix;
    fTransferFinalEvent = finalEvent;
    fTransferKeepGoing = keepGoing;
    fTransferResult = true;
    fTransferNext = 1;
    fTransferFiles = files;
    if (files.empty()) {
        SetInput(client::InModalResult, false);
        if (!u3::Trim(finalEvent).empty()) ExecuteProcedure(finalEvent);
        return;
    }
    SetOutput(client::ReceiveFile, TVariant{prefix + u3::ExtractFileName(NativePath(files[0])),
                                            files[0], client::OnSendFilesHandler});
}

void TServerUser::OnSendFiles(TServerUser& /*session*/) {
    const bool copied = GetInputBoolean(client::InModalResult);
    if (fTransferKeepGoing && fTransferResult) fTransferResult = copied;
    if ((copied || fTransferKeepGoing) && fTransferNext >= 0 &&
        static_cast<std::size_t>(fTransferNext) < fTransferFiles.size()) {
        const std::string& file = fTransferFiles[static_cast<std::size_t>(fTransferNext)];
        SetOutput(client::ReceiveFile,
                  TVariant{fTransferPrefix + u3::ExtractFileName(NativePath(file)), file,
                           client::OnSendFilesHandler});
        ++fTransferNext;
        return;
    }
    if (!u3::Trim(fTransferFinalEvent).empty()) {
        if (fTransferKeepGoing) SetInput(client::InModalResult, fTransferResult);
        ExecuteProcedure(fTransferFinalEvent);
    }
}

}  // namespace g3
