// cAtomicFile: an output file written under a temporary name beside it and renamed into place
// only when it is complete and flushed, so that a failed write (a full disk, say) leaves
// neither a partial file nor a changed earlier file of that name.
#pragma once

#include <cstdio>
#include <string>

class cAtomicFile {
  public:
    // Create the temporary file for `name`. A name that is a link is followed, so the file it
    // points to is the one replaced. A name that is something other than a regular file (a
    // device such as /dev/null, a pipe) cannot be replaced and is opened as it is.
    explicit cAtomicFile(const char* name);
    // Without Commit the temporary file is removed and the earlier file stays as it was.
    ~cAtomicFile();
    cAtomicFile(const cAtomicFile&) = delete;
    cAtomicFile& operator=(const cAtomicFile&) = delete;

    // The stream to write to; null when it could not be created (errno says why).
    std::FILE* Stream() const { return File; }
    // Flush, close and rename into place. Returns false when any write, the flush, the close
    // or the rename failed; errno then holds the first failure's cause, and no file is left
    // under the temporary name.
    bool Commit();

  private:
    std::FILE* File = nullptr;
    // Where the file goes, and the temporary name it is written under (empty when the file is
    // written in place).
    std::string Target;
    std::string Temporary;
};
