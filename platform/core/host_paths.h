// Host paths as the host resolves them, for the checks that keep the drives
// of a run apart from each other and from its outputs.
#pragma once

#include <string>

#include "platform/core/namespaces.h"

namespace stashfix::core {

// The real path of an open descriptor ("/home/ann/dos"), "" when /proc
// cannot tell it.
std::string PathOfDescriptor(int descriptor);

// The path as the host resolves it, with no link, "." or ".." in it: the
// whole of it when it exists, else the nearest folder above it that exists,
// resolved, and the names after that ("/home/ann/new/box" for "~/new/box"
// when ~/new is missing). "" when not even that can be resolved.
std::string ResolvedHostPath(const std::string& path);

// True when path (resolved) is root (resolved) or lies anywhere below it.
bool PathIsInside(const std::string& path, const std::string& root);

}  // namespace stashfix::core
