/*
 * Brings host paths to a resolved form, from a descriptor or a path that may not exist yet, so
 * that PathIsInside can compare them as plain text.
 */
#include "platform/core/host_paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace stashfix::core {

std::string PathOfDescriptor(int descriptor) {
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink(link.c_str(), path.data(), path.size());
  // readlink cuts a long path without an error, so a full buffer counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
    return "";
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::string ResolvedHostPath(const std::string& path) {
  std::filesystem::path head = path.empty() ? "." : path;
  std::filesystem::path tail;
  // With "a/b" missing, b and then a move to the tail, "." resolves, and "a/b" is put back after
  // it.
  for (;;) {
    if (char* real = realpath(head.c_str(), nullptr)) {
      std::filesystem::path resolved(real);
      std::free(real);
      if (!tail.empty())
        resolved = (resolved / tail).lexically_normal();
      std::string text = resolved.string();
      while (text.size() > 1 && text.back() == '/')
        text.pop_back();
      return text;
    }
    // The last name goes to the tail, and the folder above is tried.
    const std::filesystem::path parent = head.parent_path();
    if (head == "." || head == "/" || parent == head)
      return "";
    // A trailing slash gives an empty name, which is dropped.
    if (const std::filesystem::path name = head.filename(); !name.empty())
      tail = tail.empty() ? name : name / tail;
    head = parent.empty() ? std::filesystem::path(".") : parent;
  }
}

bool PathIsInside(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty())
    return false;
  if (root == "/" || path == root)
    return true;
  // The slash test keeps "/home/box2" from counting as inside "/home/box".
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace stashfix::core
