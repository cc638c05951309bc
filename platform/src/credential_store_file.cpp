// The credential file: one entry per line, "key=value", with '%', '=', CR and LF percent-escaped.
// Written whole to a temporary file created 0600 and renamed over the old one, so a crash
// leaves either the old or the new file, never half of one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/credential_store.h"

namespace spire::platform {
namespace {

constexpr size_t kMaxFileBytes = 1024 * 1024;  // a larger file is not ours

// Makes a key or value fit on one line of the file with no bare separator in it. A zero byte is
// escaped too, and other bytes, UTF-8 included, pass unchanged. '=' is 0x3D, so it becomes "%3D".
std::string Escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char would make the shift below index before the
    // start of the digit table.
    for (unsigned char c : text) {
        if (c == '%' || c == '=' || c == '\n' || c == '\r' || c == 0) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape. For "%3D" the digits are 3 and 13, and 3 * 16 + 13 = 61 is '='. A '%' without
// two hex digits after it is kept as it stands, so a hand-edited line still loads.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// write() may take only part of the data or be interrupted by a signal, so this goes on from where
// the last call stopped. Empty data succeeds without a write, which is how an emptied store is
// saved.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Keeps nothing in memory but the path: each Get and Set reads the whole file again, so a change
// made by another process is seen at the next call. Nothing locks the file between the Load and
// the Save of one Set.
class FileCredentialStore final : public CredentialStore {
  public:
    explicit FileCredentialStore(std::string path) : m_path(std::move(path)) {}

    std::optional<std::string> Get(std::string_view key) override {
        std::map<std::string, std::string> entries;
        if (!Load(entries)) return std::nullopt;
        auto it = entries.find(std::string(key));
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }

    bool Set(std::string_view key, std::string_view value) override {
        std::map<std::string, std::string> entries;
        // A file that cannot be read must stop the write here. Going on with an empty map would
        // replace all stored entries with this single one.
        if (!Load(entries)) return false;
        // An empty value means removal. Removing a key that is not there already has the wanted
        // result, so it succeeds without rewriting the file.
        if (value.empty()) {
            if (entries.erase(std::string(key)) == 0) return true;
        } else {
            entries[std::string(key)] = std::string(value);
        }
        return Save(entries);
    }

    const char* Kind() const override { return "file"; }

  private:
    // A missing file is an empty store; one that is not a plain file of ours is refused.
    bool Load(std::map<std::string, std::string>& entries) const {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. That
        // error is not ENOENT, so it counts as a failure, not as an empty store.
        const int fd = open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;
        struct stat st {};
        // The checks use the open descriptor rather than the path, so they describe the very file
        // that is read below, even if the path is replaced meanwhile.
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                  static_cast<size_t>(st.st_size) <= kMaxFileBytes;
        // Someone widened the mode: narrow it again before reading the secrets.
        if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
        std::string text;
        char buffer[4096];
        while (ok) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            // The size is checked again while reading because the file may have grown since fstat.
            if (text.size() > kMaxFileBytes) ok = false;
        }
        close(fd);
        if (!ok) return false;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + start, end - start);
            // Escape leaves no bare '=' in a key or value, so the first one is the separator. A
            // line without one is skipped, and when a key occurs twice the later line wins.
            const size_t eq = line.find('=');
            if (eq != std::string_view::npos)
                entries[Unescape(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
            start = end + 1;
        }
        return true;
    }

    // The order matters: the data is written and synced before the rename, so the new name never
    // refers to contents that have not reached the disk. The map is sorted, so the same entries
    // give the same file.
    bool Save(const std::map<std::string, std::string>& entries) const {
        std::string text;
        for (const auto& [key, value] : entries) text += Escape(key) + "=" + Escape(value) + "\n";
        const std::string temp = m_path + ".new";
        // A temporary file left by an interrupted save would make O_EXCL fail on every later save,
        // so it is removed first.
        unlink(temp.c_str());
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
        if (fd < 0) return false;
        // The umask can take bits away from the mode given to open, so fchmod sets exactly 0600
        // before any secret is written.
        bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
        // close stands first so that it runs even after a failure; its own error can report a
        // failed write and also prevents the rename.
        ok = close(fd) == 0 && ok;
        if (ok) ok = rename(temp.c_str(), m_path.c_str()) == 0;
        if (!ok) unlink(temp.c_str());
        return ok;
    }

    std::string m_path;
};

}  // namespace

// Touches no file and never returns null; a bad path shows only when Get or Set is called.
std::unique_ptr<CredentialStore> OpenFileCredentialStore(const std::string& path) {
    return std::make_unique<FileCredentialStore>(path);
}

}  // namespace spire::platform
