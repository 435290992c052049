#pragma once

#include <string>
#include <vector>

namespace Pramo::Tools {

// Every save replaces its target atomically: the bytes go to a temporary file beside the target,
// named ".NAME.pramo-XXXXXX", which is flushed to disk and renamed over the target; then the
// folder is flushed. A failure, a Ctrl-C or a kill leaves the old file or the new one, never a mix.
// - An existing target keeps its permission bits, and its owner and group where the process may
//   set them.
// - A symbolic link is followed: the file it leads to is replaced and the link stays, as editors
//   do. A link that the system would not follow either (one of another user in a folder that
//   anyone may write to and that keeps others' files, such as /tmp) is refused.
// - A target that is a directory, FIFO, device or socket is refused.
// - Every temporary file or folder is held under an advisory lock (flock) while it lives.
//   Temporaries are removed on every failure, and by removeStagedFiles() when the process is ended
//   by a signal; those that a killed process left behind are removed, whatever their age, by the
//   next save into their folder, which finds their lock free. Only a temporary that cannot be
//   locked at all (a file system without locks) waits until it is a day old.

/// Bytes written under a temporary name beside their target; commit() renames them over the
/// target, and a file never committed is removed, so several outputs can be written all or none.
class StagedFile {
 public:
  /// Throws Pramo::Error when the bytes cannot be written. Messages read n_Subject + " could not
  /// be written: " + the reason; without a subject, "The file " + n_Path.
  StagedFile(std::string n_Path, const std::string& n_Bytes, std::string n_Subject = {});
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  /// Throws Pramo::Error when the rename fails (the temporary file is removed then).
  void commit();

 private:
  [[noreturn]] void fail(const std::string& n_Reason) const;
  void discard() noexcept;

  std::string m_Subject;
  std::string m_Target;  // the file replaced: the path, or where its links lead
  std::string m_Temporary;
  int m_Slot = -1;
  int m_Lock = -1;  // the temporary, open and locked until it is renamed or removed
};

/// Writes the bytes to a temporary file in the target's directory and renames it over the
/// target, so a failure leaves the old file. Throws Pramo::Error as StagedFile does.
void writeFileAtomically(const std::string& n_Path, const std::string& n_Bytes, std::string n_Subject = {});

/// A set of files that replaces the set in a folder as a whole. The files are written into a new
/// folder beside the target (".NAME.pramo-XXXXXX"; inside the target where its parent may not be
/// written to). commit() moves that folder into place when the target does not exist, and swaps
/// the two at once when the target holds nothing but files of the set. Where the target holds
/// other entries too, the files are moved in one by one, each old file of the set's names put
/// aside first: the manifest goes first and comes last, so that a set without its manifest is
/// known to be incomplete, and a failure half way puts every old file back. Folders above the
/// target that are missing are made, and removed again when the set is not committed. What is not
/// committed is removed.
class StagedFolder {
 public:
  /// Throws Pramo::Error when the folder cannot be made (messages as for StagedFile, by default
  /// with the subject "The directory " + n_Path).
  explicit StagedFolder(std::string n_Path, std::string n_Subject = {});
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  /// Writes one file of the set (flushed to disk).
  void add(const std::string& n_Name, const std::string& n_Bytes);
  /// Writes the manifest, the file that tells a complete set from a partial one.
  void manifest(const std::string& n_Name, const std::string& n_Bytes);
  void commit();

 private:
  struct Entry {
    std::string name;
    int slot;
  };
  /// A file of the set on its way in: whether an old file was put aside, whether the new one is in.
  struct Move {
    std::string name;
    bool putAside = false;
    bool movedIn = false;
  };
  [[noreturn]] void fail(const std::string& n_Reason) const;
  void write(const std::string& n_Name, const std::string& n_Bytes);
  bool holdsOnlyTheSet() const;
  void moveInOneByOne();
  /// Puts back what moveInOneByOne() changed; the names of the old files it could not put back.
  std::string putBack(const std::vector<Move>& n_Moves, const std::string& n_Aside) noexcept;
  void discard() noexcept;

  std::string m_Subject;
  std::string m_Target;
  std::string m_Temporary;
  int m_Slot = -1;
  int m_Lock = -1;
  bool m_Inside = false;  // the temporary folder is in the target
  std::vector<Entry> m_Files;
  std::string m_Manifest;
  std::vector<Entry> m_MadeParents;  // the folders made above the target, outermost first
  bool m_Committed = false;
};

/// A private folder for files that one step hands to the next (in n_Parent, n_Prefix + six random
/// letters or digits), removed with its files when it is destroyed, by removeStagedFiles() when
/// the process is ended by a signal, and at exit. Its advisory lock, held while it lives, tells a
/// folder in use from one that a killed process left behind: a new folder of the same prefix
/// removes those of this user whose lock it can take.
class TemporaryFolder {
 public:
  /// Throws Pramo::Error when no folder can be made.
  TemporaryFolder(const std::string& n_Parent, const std::string& n_Prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return m_Path; }
  /// Writes the bytes as n_Name in the folder (replacing a file of that name) and returns the
  /// file's path. Throws Pramo::Error.
  std::string write(const std::string& n_Name, const std::string& n_Bytes);
  /// Removes a file that write() made.
  void remove(const std::string& n_Path);

 private:
  struct Entry {
    std::string path;
    int slot;
  };
  std::string m_Path;
  int m_Slot = -1;
  int m_Lock = -1;
  std::vector<Entry> m_Files;
};

/// Removes the temporary files and folders of every save in progress. Async-signal-safe: meant for
/// a signal handler that ends the process.
void removeStagedFiles() noexcept;

/// Whether a file name is one of our temporary files or folders.
bool isStagedName(const std::string& n_Name);

/// How old a temporary of ours that cannot be locked must be before a later save removes it as
/// left behind.
constexpr long STALESECONDS = 24L * 60 * 60;

}  // namespace Pramo::Tools
