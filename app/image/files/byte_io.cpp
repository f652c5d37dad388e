#include "app/image/files/byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".tmpXXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  temp_path = name.data();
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

std::string reserve_temp_name(const std::string& path) {
  std::string temp;
  std::FILE* file = open_temp_beside(path, temp);
  if (file == nullptr) return {};
  std::fclose(file);
  unlink(temp.c_str());
  return temp;
}
