// How a folder drive sees its files' archive bits: also from the records of
// what each file was when our BACKUP or ATTRIB marked it backed up, so that
// a file a program of the host changed since is seen as changed; or as the
// DOS emulators see them, from user.DOSATTRIB alone (no record read or
// written).
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::drives {

enum class FolderView {
  BackupRecords,
  Emulators,
};

}  // namespace stashfix::drives
