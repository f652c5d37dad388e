#include "app/image/files/byte_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kTempSuffix[] = ".tmpXXXXXX";

// Removes the temporary files that earlier saves of path left beside it when their process was killed
// before the rename. A writer holds a lock on its temporary file until it is renamed; a file nobody
// holds is left over and goes (a writer that creates the file itself, as the FITS one does, is not
// locked, and only a save of the same file at the same moment could meet it).
void remove_left_over_temps(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string prefix = base + ".tmp";
  const size_t name_size = prefix.size() + 6;   // the six characters mkstemp fills in
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (std::strlen(entry->d_name) != name_size || std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    const std::string temp = (slash == std::string::npos ? std::string() : folder) + entry->d_name;
    const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(temp.c_str());
    close(fd);
  }
  closedir(dir);
}

}   // namespace

FileSource::FileSource(std::FILE* file) : file_(file) {
  const off_t pos = ftello(file);
  if (pos < 0 || fseeko(file, 0, SEEK_END) != 0) return;
  const off_t end = ftello(file);
  if (fseeko(file, pos, SEEK_SET) == 0 && end >= pos) left_ = static_cast<uint64_t>(end - pos);
}

size_t FileSource::read(void* dst, size_t n) {
  if (n > left_) n = static_cast<size_t>(left_);
  const size_t got = n == 0 ? 0 : std::fread(dst, 1, n, file_);
  left_ -= got;
  return got;
}

bool FileSource::skip(uint64_t n) {
  if (n > left_ || n > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (fseeko(file_, static_cast<off_t>(n), SEEK_CUR) != 0) return false;
  left_ -= n;
  return true;
}

std::FILE* open_temp_beside(const std::string& path, std::string& temp_path) {
  remove_left_over_temps(path);
  std::vector<char> name(path.begin(), path.end());
  name.insert(name.end(), kTempSuffix, kTempSuffix + sizeof kTempSuffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  temp_path = name.data();
  flock(fd, LOCK_EX | LOCK_NB);   // held until the file is closed: the file is in use, not left over
  // mkstemp creates the file private to its owner: give it the permissions of the file it
  // replaces, or those a plain create would.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int err = errno;
    close(fd);
    unlink(temp_path.c_str());
    errno = err;
  }
  return file;
}

int finish_temp(std::FILE* file, const std::string& temp_path, const std::string& path, bool ok) {
  int err = ok ? 0 : (errno != 0 ? errno : EIO);
  if (std::fflush(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (std::ferror(file) && err == 0) err = EIO;
  if (std::fclose(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err == 0 && std::rename(temp_path.c_str(), path.c_str()) != 0) err = errno != 0 ? errno : EIO;
  if (err != 0) unlink(temp_path.c_str());
  return err;
}

zv::TempRecord record_temps_beside(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (folder.empty()) folder = "/";
  if (folder[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return zv::TempRecord({}, {});
    folder = std::string(here) + "/" + folder;
  }
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return zv::TempRecord(folder, zv::literal_pattern(base) + ".tmp??????");   // kTempSuffix's name
}

std::string reserve_temp_name(const std::string& path) {
  std::string temp;
  std::FILE* file = open_temp_beside(path, temp);
  if (file == nullptr) return {};
  std::fclose(file);
  unlink(temp.c_str());
  return temp;
}
