#include "platform/fat/fat_files.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/dos_attributes.h"
#include "platform/core/dos_error.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/fat_long_name_reader.h"
#include "platform/fat/fat_long_names.h"
#include "platform/fat/writer/fat_directory_writer.h"

namespace stashfix::fat {

namespace {

// The listing of directory, read if need be, to be changed in place.
DriveDirectory& ListingOf(FatDrive& drive, std::uint32_t directory) {
  fat::ReadDirectory(drive.Volume, directory);
  return drive.Volume.Directories.at(directory);
}

DriveEntry& ListedEntry(FatDrive& drive, std::uint32_t directory, std::uint32_t slot) {
  DriveEntry* entry = ChangeableEntryAtSlot(ListingOf(drive, directory), slot);
  if (entry == nullptr)
    RaiseDosError(FileNotFoundError, "");
  return *entry;
}

bool IsBeingMade(const FatDrive& drive, std::uint32_t directory, std::uint32_t slot) {
  const auto found = drive.SlotsBeingMade.find(directory);
  return found != drive.SlotsBeingMade.end() && found->second.count(slot) != 0;
}

// Lets go of what is kept of a file being made at slot: its slot and its
// long name's pieces.
void ForgetBeingMade(FatDrive& drive, std::uint32_t directory, std::uint32_t slot) {
  std::set<std::uint32_t>& slots = drive.SlotsBeingMade[directory];
  slots.erase(slot);
  const auto held = drive.LongNamePiecesBeingMade.find({directory, slot});
  if (held == drive.LongNamePiecesBeingMade.end())
    return;
  for (std::uint32_t piece = held->second.First; piece < slot; ++piece)
    slots.erase(piece);
  drive.LongNamePiecesBeingMade.erase(held);
}

// Writes the entry of a file made in a group, which the disk held as a
// deleted one until now: with its long name's pieces, held so too, as one
// run of slots (in one write where one block holds them), else alone in
// step; then forgets it was being made.
void WriteMadeEntry(FatDrive& drive, const FatDirectoryPlace& place, std::uint32_t slot,
                    const RawEntry& raw, WriteStep step) {
  const auto held = drive.LongNamePiecesBeingMade.find({place.Key, slot});
  if (held == drive.LongNamePiecesBeingMade.end()) {
    WriteSlot(drive.Writer, place, slot, raw, step);
  } else {
    std::vector<RawEntry> entries = held->second.Pieces;
    entries.push_back(raw);
    WriteSlots(drive.Writer, place, held->second.First, entries);
    drive.LongNames.erase(place.Key);
  }
  ForgetBeingMade(drive, place.Key, slot);
}

// The entry's bytes on the disk, which must still be the entry listed (a
// file being made with its name's first byte as it will be written).
RawEntry ReadListedSlot(FatDrive& drive, const FatDirectoryPlace& place, const DriveEntry& entry) {
  RawEntry raw = ReadSlot(drive.Writer, place, entry.Slot);
  if (IsBeingMade(drive, place.Key, entry.Slot))
    raw[DirectoryEntry::Name] = EncodeEntry(drive.Volume, entry.StoredName, 0, 0, 0, DosStamp{})[0];
  DriveEntry onDisk;
  if (!DecodeDirectoryEntry(drive.Volume, raw.data(), entry.Slot, onDisk) ||
      onDisk.StoredName != entry.StoredName || onDisk.Key != entry.Key) {
    RaiseDamaged(drive.Writer, "a directory entry is not what was read");
  }
  return raw;
}

std::uint64_t ClustersFor(const FatVolume& volume, std::uint64_t bytes) {
  return (bytes + volume.ClusterBytes - 1) / volume.ClusterBytes;
}

// The chain of a file's entry, checked against its size: exactly as many
// clusters as the size needs (one for an empty file that has a cluster).
std::vector<std::uint32_t> FileChain(FatDrive& drive, const DriveEntry& entry) {
  const std::uint64_t needed = ClustersFor(drive.Volume, entry.Size);
  if (entry.Key == 0) {
    if (needed != 0)
      RaiseDamaged(drive.Writer, "a file with a size has no cluster");
    return {};
  }
  std::vector<std::uint32_t> chain =
      ReadChain(drive.Writer, entry.Key, std::max<std::uint64_t>(needed, 1));
  if (chain.size() < needed)
    RaiseDamaged(drive.Writer, "a file's chain is shorter than its size");
  return chain;
}

void StoreStamp(RawEntry& raw, DosStamp stamp) {
  Store16(raw.data() + DirectoryEntry::WriteTime, stamp.Time);
  Store16(raw.data() + DirectoryEntry::WriteDate, stamp.Date);
}

// An open file of a FAT drive. Its clusters are those of the entry as it was
// opened (Committed), of which the first Kept stay, then Pending: clusters
// written since, chained to each other but reached from nothing until Close.
class FatFile final : public DriveFile {
 public:
  FatFile(FatDrive& drive, std::uint32_t directory, const DriveEntry& entry,
          std::vector<std::uint32_t> chain, FileOpening how)
      : drive_(drive),
        directory_(directory),
        slot_(entry.Slot),
        how_(how),
        listed_(entry),
        committed_(std::move(chain)) {
    kept_ = how == FileOpening::Replace ? 0 : committed_.size();
    bytes_ = how == FileOpening::Replace ? 0 : entry.Size;
    contentChanged_ = how == FileOpening::Replace;
  }

  std::uint32_t Size() const override { return bytes_; }

  std::size_t Read(std::uint32_t position, std::uint8_t* out, std::size_t length) override {
    if (position >= bytes_)
      return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_ - position));
    TransferRuns(position, count, [&](std::uint64_t offset, std::size_t done, std::size_t piece) {
      ReadVolumeBytes(drive_.Volume.File, offset, piece, out + done);
    });
    return count;
  }

  void Write(std::uint32_t position, const std::uint8_t* data, std::size_t length) override {
    CheckWriting(drive_.Writer);
    if (how_ == FileOpening::Read)
      RaiseDosError(BadFileModeError, "");
    if (std::uint64_t{position} + length > UINT32_MAX)
      throw DosError{DiskFullError, "", "a DOS file holds less than 4 GiB"};
    // Any write, even of nothing, makes the file written: its date, time
    // and archive bit change when it is closed, as DOS does.
    contentChanged_ = true;
    // A gap after the end is filled with zeros, never with what the
    // clusters held before.
    const std::vector<std::uint8_t> zeros(
        std::min<std::size_t>(65536, position > bytes_ ? position - bytes_ : 0), 0);
    while (position > bytes_) {
      const std::size_t piece = std::min<std::size_t>(zeros.size(), position - bytes_);
      WriteRun(bytes_, zeros.data(), piece);
    }
    if (length > 0)
      WriteRun(position, data, length);
  }

  void Truncate(std::uint32_t size) override {
    CheckWriting(drive_.Writer);
    if (how_ == FileOpening::Read)
      RaiseDosError(BadFileModeError, "");
    if (size >= bytes_)
      return;
    const std::size_t keep = static_cast<std::size_t>(ClustersFor(drive_.Volume, size));
    if (keep <= kept_) {
      FreeChain(drive_.Writer, pending_);
      drive_.Writer.UnreachableClusters -= pending_.size();
      pending_.clear();
      kept_ = keep;
    } else {
      const std::size_t pendingKept = keep - kept_;
      const std::vector<std::uint32_t> tail(
          pending_.begin() + static_cast<std::ptrdiff_t>(pendingKept), pending_.end());
      if (!tail.empty()) {
        WriteFatChanges(drive_.Writer,
                        {{pending_[pendingKept - 1], EndOfChainMark(drive_.Volume)}});
        FreeChain(drive_.Writer, tail);
        drive_.Writer.UnreachableClusters -= tail.size();
        pending_.resize(pendingKept);
      }
    }
    bytes_ = size;
    contentChanged_ = true;
  }

  bool ChangedOnDisk() override {
    // The entry as the disk holds it now, against the one listed: what
    // another program that wrote the volume would have changed.
    try {
      const FatDirectoryPlace place = LocateDirectory(drive_.Writer, directory_);
      const RawEntry raw = ReadSlot(drive_.Writer, place, slot_);
      DriveEntry now;
      return !DecodeDirectoryEntry(drive_.Volume, raw.data(), slot_, now) ||
             now.StoredName != listed_.StoredName || now.Attributes != listed_.Attributes ||
             now.Key != listed_.Key || now.Size != listed_.Size ||
             now.WriteDate != listed_.WriteDate || now.WriteTime != listed_.WriteTime;
    } catch (const DosError&) {
      return true;  // its directory can no longer be read as it was
    }
  }

  void SetStamp(DosStamp stamp) override { stamp_ = stamp; }
  void SetAttributes(std::uint8_t attributes) override { attributes_ = attributes; }

  void Close() override {
    if (closed_)
      return;
    closed_ = true;
    const bool beingMade = IsBeingMade(drive_, directory_, slot_);
    if (!contentChanged_ && !stamp_ && !attributes_ && !beingMade) {
      // A file made and closed unwritten: its directory may have grown for
      // its entry, a change of the FAT that the flush of the close ends.
      if (drive_.Writable() && (drive_.Writer.FatChanged || drive_.Writer.FsInfoMarkedUnknown))
        drive_.Flush();
      return;
    }
    CheckWriting(drive_.Writer);
    FatWriter& writer = drive_.Writer;
    DriveEntry& entry = ListedEntry(drive_, directory_, slot_);
    const FatDirectoryPlace place = LocateDirectory(writer, directory_);
    RawEntry raw = ReadListedSlot(drive_, place, entry);
    if (!contentChanged_ && !stamp_ && !attributes_) {
      // Made and closed as it was made: its entry as it was made.
      WriteMadeEntry(drive_, place, slot_, raw, WriteStep::Reaching);
      drive_.Flush();
      return;
    }
    const DosStamp stamp = stamp_ ? *stamp_ : CurrentDosStamp();
    if (contentChanged_)
      BeginFreeCountChange(writer);
    StoreStamp(raw, stamp);
    if (attributes_)
      raw[DirectoryEntry::Attributes] = *attributes_;
    else if (contentChanged_)
      raw[DirectoryEntry::Attributes] |= ArchiveAttribute;
    std::vector<std::uint32_t> chain(committed_.begin(),
                                     committed_.begin() + static_cast<std::ptrdiff_t>(kept_));
    chain.insert(chain.end(), pending_.begin(), pending_.end());
    const std::uint32_t first = chain.empty() ? 0 : chain.front();
    SetEntryCluster(drive_.Volume, raw, first);
    Store32(raw.data() + DirectoryEntry::FileSize, bytes_);

    if (!contentChanged_ || kept_ == 0) {
      // The entry takes the new first cluster and size in one write; the old
      // clusters, reached from nothing after it, are freed.
      if (beingMade)
        WriteMadeEntry(drive_, place, slot_, raw, WriteStep::Reaching);
      else
        WriteSlot(writer, place, slot_, raw, WriteStep::Reaching);
      if (contentChanged_)
        FreeChainLetGo(writer, committed_);
    } else if (kept_ == committed_.size()) {
      // Appended: the chain is linked, then the size set. Until the size is
      // written the file reads as it was and fsck.fat cuts the chain back.
      if (!pending_.empty())
        WriteFatChanges(writer, {{committed_.back(), pending_.front()}}, WriteStep::Reaching);
      WriteSlot(writer, place, slot_, raw,
                pending_.empty() ? WriteStep::Reaching : WriteStep::Following);
    } else {
      // Cut short (and maybe appended to): the size first, so the file reads
      // as its new length, then the chain cut, then the rest freed.
      WriteSlot(writer, place, slot_, raw, WriteStep::Reaching);
      const std::uint32_t next =
          pending_.empty() ? EndOfChainMark(drive_.Volume) : pending_.front();
      WriteFatChanges(writer, {{committed_[kept_ - 1], next}}, WriteStep::Following);
      FreeChainLetGo(
          writer, std::vector<std::uint32_t>(
                      committed_.begin() + static_cast<std::ptrdiff_t>(kept_), committed_.end()));
    }
    writer.UnreachableClusters -= pending_.size();
    if (beingMade)
      drive_.SlotsBeingMade[directory_].erase(slot_);
    entry.Attributes = raw[DirectoryEntry::Attributes];
    entry.Key = first;
    entry.Size = bytes_;
    entry.WriteDate = stamp.Date;
    entry.WriteTime = stamp.Time;
    committed_ = std::move(chain);
    kept_ = committed_.size();
    pending_.clear();
    drive_.Flush();
  }

  void Abandon() override {
    if (closed_)
      return;
    closed_ = true;
    if (pending_.empty())
      return;
    // The clusters written since the file was opened are reached from
    // nothing: freed from the start of their chain, they leave the volume
    // as it was before.
    FreeChain(drive_.Writer, pending_);
    drive_.Writer.UnreachableClusters -= pending_.size();
    pending_.clear();
    drive_.Flush();
  }

 private:
  std::uint32_t ClusterAt(std::size_t index) const {
    return index < kept_ ? committed_[index] : pending_[index - kept_];
  }

  // Calls transfer(volume offset, bytes done, piece) for the runs of
  // clusters that follow each other on the disk, covering [position,
  // position + count) of the file.
  template <typename Transfer>
  void TransferRuns(std::uint64_t position, std::size_t count, Transfer transfer) const {
    const FatVolume& volume = drive_.Volume;
    std::size_t done = 0;
    while (done < count) {
      const std::uint64_t at = position + done;
      std::size_t index = static_cast<std::size_t>(at / volume.ClusterBytes);
      const std::uint64_t start =
          ClusterOffset(volume, ClusterAt(index)) + at % volume.ClusterBytes;
      std::uint64_t runEnd = ClusterOffset(volume, ClusterAt(index)) + volume.ClusterBytes;
      while (runEnd - start < count - done && index + 1 < kept_ + pending_.size() &&
             ClusterAt(index + 1) == ClusterAt(index) + 1) {
        ++index;
        runEnd += volume.ClusterBytes;
      }
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(runEnd - start, count - done));
      transfer(start, done, piece);
      done += piece;
    }
  }

  // Writes data at position, which is at most the file's size: into the
  // clusters it has, and into new ones found free, written, then chained
  // after the pending ones. When the drive fills up, as much as fits.
  void WriteRun(std::uint32_t position, const std::uint8_t* data, std::size_t length) {
    FatWriter& writer = drive_.Writer;
    const FatVolume& volume = drive_.Volume;
    const std::size_t have = kept_ + pending_.size();
    std::uint64_t end = std::uint64_t{position} + length;
    const std::uint64_t needed = ClustersFor(volume, end);
    std::vector<std::uint32_t> added;
    bool full = false;
    if (needed > have) {
      added = FindFreeClusters(writer, static_cast<std::uint32_t>(needed - have), true);
      if (added.size() < needed - have) {
        full = true;
        end =
            std::min<std::uint64_t>(end, std::uint64_t{have + added.size()} * volume.ClusterBytes);
      }
    }
    if (end > position) {
      const std::size_t pendingBefore = pending_.size();
      // The new clusters are counted in for the transfer, then taken out
      // again until their chain is written.
      pending_.insert(pending_.end(), added.begin(), added.end());
      try {
        TransferRuns(position, static_cast<std::size_t>(end - position),
                     [&](std::uint64_t offset, std::size_t done, std::size_t piece) {
                       WriteData(writer, offset, data + done, piece);
                     });
      } catch (...) {
        pending_.resize(pendingBefore);
        throw;
      }
      pending_.resize(pendingBefore);
      if (writer.Grouped && !added.empty() && end % volume.ClusterBytes != 0) {
        // The rest of the last new cluster held as zeros: the held data of
        // clusters that follow each other then touch, and go to the disk in
        // one write, and no cluster keeps what it held before.
        const std::vector<std::uint8_t> zeros(volume.ClusterBytes - end % volume.ClusterBytes, 0);
        WriteData(writer, ClusterOffset(volume, added.back()) + end % volume.ClusterBytes,
                  zeros.data(), zeros.size());
      }
      WriteNewChain(writer, added, pending_.empty() ? 0 : pending_.back());
      writer.UnreachableClusters += added.size();
      pending_.insert(pending_.end(), added.begin(), added.end());
      bytes_ = std::max<std::uint32_t>(bytes_, static_cast<std::uint32_t>(end));
      contentChanged_ = true;
      // A large file does not wait in memory for its close: what the group
      // holds goes to the disk, its data reached from nothing yet.
      if (writer.Grouped && drive_.Volume.File.Held.Bytes > GroupHeldBytesLimit)
        CommitWriteGroup(writer);
    }
    if (full)
      RaiseDosError(DiskFullError, "");
  }

  FatDrive& drive_;
  std::uint32_t directory_ = 0;
  std::uint32_t slot_ = 0;
  FileOpening how_ = FileOpening::Read;
  DriveEntry listed_;  // the entry as listed when the file was opened
  std::vector<std::uint32_t> committed_;
  std::size_t kept_ = 0;
  std::vector<std::uint32_t> pending_;
  std::uint32_t bytes_ = 0;
  bool contentChanged_ = false;
  std::optional<DosStamp> stamp_;
  std::optional<std::uint8_t> attributes_;
  bool closed_ = false;
};

// A new entry with the long-name pieces before it (none for an 8.3 name
// alone) and the case flags given: its slots found (a run in one block for
// pieces and entry), a new directory's cluster of "." and ".." written and
// chained before its entry, the pieces and entry written together.
DriveEntry CreateNamedEntry(FatDrive& drive, std::uint32_t directory, const PaddedName& name,
                            const std::vector<RawEntry>& pieces, std::uint8_t caseFlags,
                            std::uint8_t attributes, DosStamp stamp) {
  FatWriter& writer = drive.Writer;
  FatVolume& volume = drive.Volume;
  CheckWriting(writer);
  DriveDirectory& listing = ListingOf(drive, directory);
  FatDirectoryPlace place = LocateDirectory(writer, directory);
  std::set<std::uint32_t>& taken = drive.SlotsBeingMade[directory];
  const std::uint32_t first =
      pieces.empty()
          ? FindFreeSlot(writer, place, taken)
          : FindFreeRun(writer, place, static_cast<std::uint32_t>(pieces.size() + 1), taken);
  const std::uint32_t slot = first + static_cast<std::uint32_t>(pieces.size());
  std::uint32_t cluster = 0;
  if ((attributes & DirectoryAttribute) != 0) {
    // The new directory's cluster holds "." and ".." (".." of a directory
    // in the root names cluster 0) and is chained before its entry is written.
    cluster = FindFreeClusters(writer, 1).front();
    std::vector<std::uint8_t> contents(volume.ClusterBytes, 0);
    PaddedName dot{};
    PaddedName dotDot{};
    std::memcpy(dot.data(), DirectoryEntry::DotName, dot.size());
    std::memcpy(dotDot.data(), DirectoryEntry::DotDotName, dotDot.size());
    const RawEntry self = EncodeEntry(volume, dot, DirectoryAttribute, cluster, 0, stamp);
    const RawEntry parent = EncodeEntry(volume, dotDot, DirectoryAttribute,
                                        directory == drive.RootKey() ? 0 : directory, 0, stamp);
    std::memcpy(contents.data(), self.data(), self.size());
    std::memcpy(contents.data() + self.size(), parent.data(), parent.size());
    WriteData(writer, ClusterOffset(volume, cluster), contents.data(), contents.size());
    WriteNewChain(writer, {cluster});
  }
  RawEntry raw = EncodeEntry(volume, name, attributes, cluster, 0, stamp);
  raw[DirectoryEntry::CaseFlags] = caseFlags;
  std::vector<RawEntry> entries = pieces;
  entries.push_back(raw);
  if (writer.Grouped && (attributes & DirectoryAttribute) == 0) {
    // Until the file is closed its entry is held as a deleted one, and its
    // long name's pieces with it: a commit while it is written puts no
    // empty file on the disk, nor pieces without their entry.
    for (RawEntry& held : entries)
      held[DirectoryEntry::Name] = DirectoryEntry::DeletedMark;
    WriteSlots(writer, place, first, entries);
    for (std::uint32_t at = first; at <= slot; ++at)
      taken.insert(at);
    if (!pieces.empty())
      drive.LongNamePiecesBeingMade[{directory, slot}] = FatDrive::HeldPieces{first, pieces};
  } else {
    WriteSlots(writer, place, first, entries);
  }
  drive.LongNames.erase(directory);
  DriveEntry entry;
  DecodeDirectoryEntry(volume, raw.data(), slot, entry);
  InsertDirectoryEntry(listing, entry);
  if ((attributes & DirectoryAttribute) != 0)
    volume.Directories[cluster] = DriveDirectory{};
  return entry;
}

}  // namespace

void OpenFatDrive(FatDrive& drive) {
  OpenFatVolume(drive.Volume);
  OpenFatWriter(drive.Writer, drive.Volume);
}

std::uint32_t FatDrive::RootKey() {
  return RootDirectoryKey(Volume);
}

const DriveDirectory& FatDrive::ReadDirectory(std::uint32_t key) {
  return fat::ReadDirectory(Volume, key);
}

std::uint64_t FatDrive::ListingGeneration() const {
  return Volume.Kept.Generation;
}

std::optional<DriveEntry> FatDrive::FindSubdirectory(std::uint32_t key, const PaddedName& name) {
  if (!Volume.KeepsListingsCompactly)
    return DriveVolume::FindSubdirectory(key, name);
  const KeptSubdirectory* found =
      FindKeptSubdirectory(Volume.Kept, ReadKeptDirectory(Volume, key), name);
  if (found == nullptr)
    return std::nullopt;
  DriveEntry entry;
  entry.MatchName = found->MatchName;
  entry.StoredName = found->MatchName;
  entry.Attributes = found->Attributes;
  entry.Key = found->Key;
  entry.Slot = found->Slot & ~RespelledSlot;
  if ((found->Slot & RespelledSlot) != 0) {
    // Its spelling is the listing's.
    const DriveEntry* listed = EntryAtSlot(ReadDirectory(key), entry.Slot);
    if (listed == nullptr)
      RaiseDosError(DeviceIoError, "");
    entry.StoredName = listed->StoredName;
  }
  return entry;
}

bool FatDrive::Writable() const {
  return Volume.File.Writable;
}

DriveEntry FatDrive::CreateEntry(std::uint32_t directory, const PaddedName& name,
                                 std::uint8_t attributes, DosStamp stamp) {
  return CreateNamedEntry(*this, directory, name, {}, 0, attributes, stamp);
}

std::optional<std::string> FatDrive::LongName(std::uint32_t directory, std::uint32_t slot) {
  if (EntryAtSlot(ReadDirectory(directory), slot) == nullptr)
    RaiseDosError(FileNotFoundError, "");
  return ReadFatLongName(Volume, directory, slot);
}

std::optional<std::uint32_t> FatDrive::FindLongName(std::uint32_t directory,
                                                    std::string_view longName) {
  const std::optional<std::u16string> wanted = Utf16OfUtf8(longName);
  if (!wanted)
    return std::nullopt;
  // The entries' slots first: reading their names reads the listing again
  // on a volume that keeps few listings.
  std::vector<std::pair<std::uint32_t, PaddedName>> entries;
  for (const DriveEntry& entry : ReadDirectory(directory).Entries) {
    if ((entry.Attributes & VolumeLabelAttribute) == 0)
      entries.emplace_back(entry.Slot, entry.StoredName);
  }
  auto names = LongNames.find(directory);
  if (names == LongNames.end()) {
    std::vector<std::pair<std::uint32_t, std::u16string>> read;
    for (const auto& [slot, stored] : entries) {
      const std::optional<std::string> name = ReadFatLongName(Volume, directory, slot);
      if (const std::optional<std::u16string> units = name ? Utf16OfUtf8(*name) : std::nullopt)
        read.emplace_back(slot, *units);
    }
    names = LongNames.emplace(directory, std::move(read)).first;
  }
  for (const auto& [slot, name] : names->second) {
    if (LongNamesEqual(name, *wanted))
      return slot;
  }
  for (const auto& [slot, stored] : entries) {
    const std::optional<std::u16string> shown = Utf16OfUtf8(Cp437ToUtf8(DisplayNameOf(stored)));
    if (shown && LongNamesEqual(*shown, *wanted))
      return slot;
  }
  return std::nullopt;
}

DriveEntry FatDrive::CreateLongNamedEntry(std::uint32_t directory, const PaddedName& name,
                                          std::string_view longName, std::uint8_t attributes,
                                          DosStamp stamp) {
  CheckWriting(Writer);
  const std::optional<std::u16string> units = Utf16OfUtf8(longName);
  if (!units || !IsValidLongName(*units)) {
    throw DosError{BadFileNameError, "",
                   "a FAT volume cannot hold that long name (not UTF-8, too long, or a character "
                   "it does not allow)"};
  }
  if (const std::optional<std::uint8_t> flags = CaseFlagsShowing(name, longName))
    return CreateNamedEntry(*this, directory, name, {}, *flags, attributes, stamp);
  const RawEntry named = EncodeEntry(Volume, name, 0, 0, 0, DosStamp{});
  return CreateNamedEntry(*this, directory, name,
                          LongNamePieces(*units, ShortNameChecksum(named.data())), 0, attributes,
                          stamp);
}

void FatDrive::SetEntryAttributes(std::uint32_t directory, std::uint32_t slot,
                                  std::uint8_t attributes) {
  CheckWriting(Writer);
  DriveEntry& entry = ListedEntry(*this, directory, slot);
  const FatDirectoryPlace place = LocateDirectory(Writer, directory);
  RawEntry raw = ReadListedSlot(*this, place, entry);
  raw[DirectoryEntry::Attributes] = attributes;
  WriteSlot(Writer, place, slot, raw);
  entry.Attributes = attributes;
}

void FatDrive::SetEntryStamp(std::uint32_t directory, std::uint32_t slot, DosStamp stamp) {
  CheckWriting(Writer);
  DriveEntry& entry = ListedEntry(*this, directory, slot);
  const FatDirectoryPlace place = LocateDirectory(Writer, directory);
  RawEntry raw = ReadListedSlot(*this, place, entry);
  StoreStamp(raw, stamp);
  WriteSlot(Writer, place, slot, raw);
  entry.WriteDate = stamp.Date;
  entry.WriteTime = stamp.Time;
}

void FatDrive::DeleteEntry(std::uint32_t directory, std::uint32_t slot) {
  CheckWriting(Writer);
  const DriveEntry entry = ListedEntry(*this, directory, slot);
  std::vector<std::uint32_t> chain;
  const bool isDirectory =
      (entry.Attributes & (DirectoryAttribute | VolumeLabelAttribute)) == DirectoryAttribute;
  if (isDirectory) {
    if (!fat::ReadDirectory(Volume, entry.Key).Entries.empty())
      throw DosError{PathFileAccessError, "", "the directory is not empty"};
    chain = ReadChain(Writer, entry.Key, MaxDirectoryBytes / Volume.ClusterBytes);
  } else if ((entry.Attributes & VolumeLabelAttribute) == 0) {
    chain = FileChain(*this, entry);
  }
  const FatDirectoryPlace place = LocateDirectory(Writer, directory);
  ReadListedSlot(*this, place, entry);
  if (!chain.empty())
    BeginFreeCountChange(Writer);
  MarkEntryDeleted(Writer, place, slot);
  LongNames.erase(directory);
  EraseDirectoryEntry(ListingOf(*this, directory), slot);
  ForgetBeingMade(*this, directory, slot);
  if (isDirectory)
    Volume.Directories.erase(entry.Key);
  FreeChainLetGo(Writer, chain);
  // In a group, on the disk before anything after it: a name deleted and
  // made again in another slot is never there twice.
  fat::CommitWriteGroup(Writer);
}

std::unique_ptr<DriveFile> FatDrive::OpenFile(std::uint32_t directory, std::uint32_t slot,
                                              FileOpening how) {
  if (how != FileOpening::Read)
    CheckWriting(Writer);
  // A volume that is only read keeps its listings as KeptListings does.
  const DriveEntry* listed = EntryAtSlot(ReadDirectory(directory), slot);
  if (listed == nullptr)
    RaiseDosError(FileNotFoundError, "");
  const DriveEntry entry = *listed;
  std::vector<std::uint32_t> chain = FileChain(*this, entry);
  return std::make_unique<FatFile>(*this, directory, entry, std::move(chain), how);
}

std::optional<PaddedName> FatDrive::VolumeLabel() {
  for (const DriveEntry& entry : ReadDirectory(RootKey()).Entries) {
    if ((entry.Attributes & VolumeLabelAttribute) != 0)
      return entry.StoredName;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FatDrive::VolumeSerial() {
  // The serial of the boot sector's extended parameter block, which FAT32
  // keeps after its own fields; none without the block's signature.
  const bool fat32 = Volume.FatBits == 32;
  const std::size_t signatureAt =
      fat32 ? BootSector::ExtendedSignature32 : BootSector::ExtendedSignature;
  const std::size_t serialAt = fat32 ? BootSector::VolumeSerial32 : BootSector::VolumeSerial;
  std::array<std::uint8_t, BootSector::Bytes> boot{};
  ReadVolumeBytes(Volume.File, 0, boot.size(), boot.data());
  if (boot[signatureAt] != BootSector::ExtendedSignatureMark)
    return std::nullopt;
  return Load32(boot.data() + serialAt);
}

void FatDrive::SetVolumeLabel(const std::optional<PaddedName>& label) {
  CheckWriting(Writer);
  const std::uint32_t root = RootKey();
  DriveDirectory& listing = ListingOf(*this, root);
  const DriveEntry* existing = nullptr;
  for (const DriveEntry& entry : listing.Entries) {
    if ((entry.Attributes & VolumeLabelAttribute) != 0) {
      existing = &entry;
      break;
    }
  }
  FatDirectoryPlace place = LocateDirectory(Writer, root);
  LongNames.erase(root);
  // The root's entry first, then the boot sector's copy of it: a stop
  // between the two leaves labels that differ, which fsck.fat mends from
  // the root's.
  if (!label) {
    if (existing != nullptr) {
      const std::uint32_t slot = existing->Slot;
      ReadListedSlot(*this, place, *existing);
      MarkEntryDeleted(Writer, place, slot);
      EraseDirectoryEntry(listing, slot);
      fat::CommitWriteGroup(Writer);
    }
    PaddedName none{};
    std::memcpy(none.data(), BootSector::NoLabel, none.size());
    WriteBootLabel(Writer, none);
    return;
  }
  if (existing != nullptr) {
    DriveEntry& entry = *ChangeableEntryAtSlot(listing, existing->Slot);
    RawEntry raw = ReadListedSlot(*this, place, entry);
    const RawEntry named = EncodeEntry(Volume, *label, VolumeLabelAttribute, 0, 0, DosStamp{});
    std::copy_n(named.begin() + DirectoryEntry::Name, label->size(),
                raw.begin() + DirectoryEntry::Name);
    WriteSlot(Writer, place, entry.Slot, raw);
    DecodeDirectoryEntry(Volume, raw.data(), entry.Slot, entry);
  } else {
    const std::uint32_t slot = FindFreeSlot(Writer, place, SlotsBeingMade[root]);
    const RawEntry raw = EncodeEntry(Volume, *label, VolumeLabelAttribute, 0, 0, CurrentDosStamp());
    WriteSlot(Writer, place, slot, raw);
    DriveEntry entry;
    DecodeDirectoryEntry(Volume, raw.data(), slot, entry);
    InsertDirectoryEntry(listing, entry);
  }
  WriteBootLabel(Writer, *label);
}

DiskSpace FatDrive::FreeSpace() {
  return DiskSpace{Volume.ClusterBytes, Volume.ClusterCount, FreeSpaceClusterCount(Writer)};
}

void FatDrive::Flush() {
  if (!Writable() || Writer.StoppedError != 0)
    return;
  FlushFatWriter(Writer);
}

void FatDrive::BeginWriteGroup() {
  if (Writable())
    fat::BeginWriteGroup(Writer);
}

void FatDrive::CommitWriteGroup() {
  if (Writable())
    fat::CommitWriteGroup(Writer);
}

void FatDrive::EndWriteGroup() {
  if (Writable())
    fat::EndWriteGroup(Writer);
}

}  // namespace stashfix::fat
