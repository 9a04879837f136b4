// Reading the shader source file into the code-block registry.
#include "GlShaderMgr.h"
#include "LineTokens.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Windows has no exec to keep the descriptor from and no FIFO to block on,
// and its C runtime would turn CR LF into LF and stop at a Ctrl-Z in text
// mode: the reader takes bytes as they are and drops the CR itself.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

#ifdef _WIN32
#include <windows.h>
#endif

const char* const GlShaderMgr::ShaderTypeNames[GlShaderMgr::NumTypeNames] = {
    "vertexshader", "fragmentshader", "geometryshader", "codeblock"};

std::vector<ShdrInfo> GlShaderMgr::ShdrInfoList;
std::vector<GlShaderMgr::NameSlot> GlShaderMgr::NameIndex;
std::size_t GlShaderMgr::IndexedCount = 0;

namespace {

constexpr const char* LoadTag = "GlShaderMgr::LoadShaderSource: ";

// Paths are UTF-8. Windows' narrow calls read them in the ANSI code page,
// which has no room for most of the world's letters (a folder named Зоя or
// 文档): there the path goes to the wide call.
int open_for_reading(const std::string& path) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_BINARY;
#ifdef _WIN32
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return ::open(path.c_str(), flags); // not UTF-8: as the system reads it
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], length);
    return ::_wopen(wide.c_str(), flags);
#else
    return ::open(path.c_str(), flags);
#endif
}

// Owns a file descriptor so every return path closes the file.
struct FileHandle {
    int fd;
    explicit FileHandle(int f) : fd(f) {}
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

bool report_position(long lineNumber, const std::string& fileName) {
    std::cerr << "     Error on line " << lineNumber << " of " << fileName << "." << std::endl;
    return false;
}

// The per-file reading state; lines are handed in as they are read.
class BlockReader {
  public:
    explicit BlockReader(const std::string& fileName)
        : fileName_(fileName), firstNewRecord_(GlShaderMgr::ShdrInfoList.size()) {}

    // False when reading must stop; the report has been written then.
    bool take_line(std::string_view line) {
        using namespace line_tokens;
        std::size_t pos = 0;
        LineKind kind = classify(next_token(line, pos));
        switch (kind) {
        case LineKind::Header:
            if (open_) return fail("Unexpected #beginglsl while reading source code.");
            if (!open_block(line, pos)) return report_position(lineNumber_, fileName_);
            break;
        case LineKind::End:
            if (!open_) return fail("Unexpected #endglsl encountered.");
            open_ = false;
            break;
        case LineKind::Text:
            if (open_) {
                std::string& source = GlShaderMgr::ShdrInfoList.back().SourceText;
                source.append(line.data(), line.size());
                source.push_back('\n');
            }
            break;
        }
        ++lineNumber_;
        return true;
    }

    // Takes every complete line in [begin, end). Returns where the unfinished
    // tail starts, or nullptr when reading stopped.
    const char* take_lines(const char* begin, const char* end) {
        // Plain source lines inside a block are already "line + line feed" in
        // the buffer: they are gathered into one run and appended at once.
        const char* run = nullptr;
        while (begin < end) {
            const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
            if (!lf) break;
            if (is_plain_text(begin, lf) && (lf == begin || lf[-1] != '\r')) {
                if (open_ && !run) run = begin;
                ++lineNumber_;
                begin = lf + 1;
                continue;
            }
            if (run) {
                GlShaderMgr::ShdrInfoList.back().SourceText.append(run, begin - run);
                run = nullptr;
            }
            // A carriage return directly before the line feed goes with it.
            const char* lineEnd = (lf > begin && lf[-1] == '\r') ? lf - 1 : lf;
            if (!take_line(std::string_view(begin, lineEnd - begin))) return nullptr;
            begin = lf + 1;
        }
        if (run) GlShaderMgr::ShdrInfoList.back().SourceText.append(run, begin - run);
        return begin;
    }

    // The whole file has been read.
    bool finish() {
        if (open_) return fail("Unexpected EOF encountered, missing #endglsl.");
        if (GlShaderMgr::ShdrInfoList.size() > firstNewRecord_) return true;
        return fail("File contained no #beginglsl line!");
    }

    bool read_failed(int error) {
        std::cerr << LoadTag << "Failed to read shader source file " << fileName_ << " ("
                  << std::strerror(error) << ")." << std::endl;
        return report_position(lineNumber_, fileName_);
    }

  private:
    // A line whose first token cannot be a keyword: blank, or not starting with '#'.
    static bool is_plain_text(const char* begin, const char* end) {
        while (begin < end && line_tokens::is_space(*begin))
            ++begin;
        return begin == end || *begin != '#';
    }

    bool fail(const char* what) {
        std::cerr << LoadTag << what << std::endl;
        return report_position(lineNumber_, fileName_);
    }

    bool open_block(std::string_view line, std::size_t pos) {
        std::string typeName(line_tokens::next_token(line, pos));
        std::string blockName(line_tokens::next_token(line, pos));
        if (!GlShaderMgr::AllocateShdrInfo(typeName, blockName)) return false;
        open_ = true;
        return true;
    }

    const std::string& fileName_;
    const std::size_t firstNewRecord_;
    long lineNumber_ = 1;
    bool open_ = false;
};

} // namespace

bool GlShaderMgr::LoadShaderSource(const std::string& fileName) {
    // Only a regular file ends: a FIFO would block the open until a writer
    // came (O_NONBLOCK lets it through), a device such as /dev/urandom would
    // be read for ever, and a directory holds no text. Each is as unreadable
    // as a missing file.
    FileHandle file(open_for_reading(fileName));
    struct stat info = {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::cerr << LoadTag << "Failed to open shader source file " << fileName << "."
                  << std::endl;
        return false;
    }

    BlockReader reader(fileName);
    // A small file is read whole in one go; a large one in chunks of 1 MiB.
    constexpr std::size_t MinChunk = 4096, MaxChunk = 1 << 20;
    std::size_t chunk = MaxChunk;
    if (static_cast<std::size_t>(info.st_size) < MaxChunk)
        chunk = std::max(MinChunk, static_cast<std::size_t>(info.st_size) + 1);
    std::string buffer(chunk, '\0');
    std::size_t held = 0; // bytes of an unfinished line kept at the front of buffer
    for (;;) {
        if (held > buffer.size() / 2) // a long line: make room for the rest of it
            buffer.resize(buffer.size() * 2);
        ssize_t got = ::read(file.fd, &buffer[held], buffer.size() - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            return reader.read_failed(errno);
        }
        if (got == 0) break;
        const char* begin = buffer.data();
        const char* end = begin + held + static_cast<std::size_t>(got);
        // Only the new bytes can complete a line; a long line is not scanned again.
        if (!std::memchr(begin + held, '\n', static_cast<std::size_t>(got))) {
            held += static_cast<std::size_t>(got);
            continue;
        }
        const char* tail = reader.take_lines(begin, end);
        if (!tail) return false;
        held = static_cast<std::size_t>(end - tail);
        if (held > 0) std::memmove(&buffer[0], tail, held);
    }
    // A last line without a line feed is still a line, carriage return and all.
    if (held > 0 && !reader.take_line(std::string_view(buffer.data(), held))) return false;
    return reader.finish();
}

bool GlShaderMgr::AllocateShdrInfo(std::string& typeToken, const std::string& blockName) {
    for (char& c : typeToken)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

    int typeIndex = -1;
    for (int i = 0; i < NumTypeNames; ++i)
        if (typeToken == ShaderTypeNames[i]) {
            typeIndex = i;
            break;
        }
    if (typeIndex < 0) {
        std::cerr << "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `" << typeToken
                  << "'." << std::endl;
        return false;
    }
    if (FindShdrInfoByName(blockName) != ShdrInfoList.size()) {
        std::cerr << "GlShaderMgr::AllocateShdrInfo: Duplicated shader code block name `"
                  << blockName << "'." << std::endl;
        return false;
    }

    ShdrInfo record;
    record.TypeIndex = typeIndex;
    record.BlockName = blockName;
    ShdrInfoList.push_back(std::move(record));
    return true;
}

namespace {
std::uint32_t name_hash(const std::string& name) {
    return static_cast<std::uint32_t>(std::hash<std::string>()(name));
}
} // namespace

void GlShaderMgr::index_name(std::size_t position) {
    const std::string& name = ShdrInfoList[position].BlockName;
    const std::uint32_t hash = name_hash(name);
    const std::size_t mask = NameIndex.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot& slot = NameIndex[i];
        if (slot.position == 0) {
            slot = {hash, static_cast<std::uint32_t>(position + 1)};
            return;
        }
        if (slot.hash == hash && ShdrInfoList[slot.position - 1].BlockName == name)
            return; // an earlier record of that name keeps the slot
    }
}

void GlShaderMgr::sync_name_index() {
    const std::size_t count = ShdrInfoList.size();
    bool rebuild = count < IndexedCount;
    if (NameIndex.size() < 2 * count + 2) { // at most half full
        std::size_t size = 64;
        while (size < 4 * count)
            size *= 2;
        NameIndex.assign(size, NameSlot{0, 0});
        rebuild = true;
    } else if (rebuild) {
        std::fill(NameIndex.begin(), NameIndex.end(), NameSlot{0, 0});
    }
    if (rebuild) IndexedCount = 0;
    for (; IndexedCount < count; ++IndexedCount)
        index_name(IndexedCount);
}

std::size_t GlShaderMgr::FindShdrInfoByName(const std::string& blockName) {
    sync_name_index();
    const std::uint32_t hash = name_hash(blockName);
    const std::size_t mask = NameIndex.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameSlot& slot = NameIndex[i];
        if (slot.position == 0) return ShdrInfoList.size();
        if (slot.hash == hash && ShdrInfoList[slot.position - 1].BlockName == blockName)
            return slot.position - 1;
    }
}
