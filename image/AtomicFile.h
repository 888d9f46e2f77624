// cAtomicFile: an output file written where no name shows it and put in place under its name
// only when it is complete, so that a failed or interrupted write leaves neither a partial file
// nor a changed earlier file of that name, and nothing beside it.
//
// Where the file system allows it the file has no name at all until it is placed (O_TMPFILE):
// it is then linked under a fresh name beside the target and renamed over it. Elsewhere it is
// written under such a name from the start. These names, "NAME.wavelet-PID-XXXXXX" (the
// target's name, the writing process, six letters), are removed when SIGINT, SIGTERM or SIGHUP
// ends the process (which then ends as the signal would have ended it), and by the next writer
// into that folder once the process that made them is gone (killed with SIGKILL, say).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class cAtomicFile {
  public:
    // How the file is held until it is placed: without a name where the system allows it, or
    // under its fresh name beside the target in any case.
    enum class Holding { Unnamed, Named };

    // Open the file that is to take `name`'s place. A name that is a link is followed to the
    // file it points to, whether that exists or not, as the shell's ">" writes through it; the
    // link stays. A name that is neither a regular file nor absent (a device such as /dev/null,
    // a pipe) is opened as it is and written in place. Refused, with Stream() null and errno
    // saying why: a folder (EISDIR), a file that its owner may not write (EACCES, whoever runs
    // the program: root is held to the owner's write bit), a folder that takes no file.
    explicit cAtomicFile(const char* name, Holding holding = Holding::Unnamed);
    // Without being placed the file is discarded and the earlier file stays as it was.
    ~cAtomicFile();
    cAtomicFile(const cAtomicFile&) = delete;
    cAtomicFile& operator=(const cAtomicFile&) = delete;

    // The stream to write to; null when the file could not be opened (errno says why).
    std::FILE* Stream() const { return File; }
    // Where the file goes: the name given, links followed.
    const std::string& Target() const { return TargetName; }

    // Flush and close. Returns false when any write, the flush or the close failed (errno then
    // holds the first failure's cause, and the file is discarded); true when the file is
    // complete and ready to be placed.
    bool Finish();
    // Finish and place. Returns false when either failed, errno saying why; no file is left
    // under a temporary name either way.
    bool Commit();
    // Place the finished files together: each is first given its fresh name beside its target,
    // and only when every one has it are they renamed over their targets, with SIGINT, SIGTERM
    // and SIGHUP held off until the last one is in place. Returns the file that could not be
    // placed, errno saying why (none is placed when a name beside a target could not be had,
    // and every file not placed is discarded); null when all are in place.
    static cAtomicFile* PlaceAll(const std::vector<cAtomicFile*>& files);

  private:
    enum class Kind { InPlace, Unnamed, Named };

    std::FILE* File = nullptr;
    Kind How = Kind::InPlace;
    bool Finished = false;
    // An unnamed file's descriptor, kept from Finish until it is linked.
    int Descriptor = -1;
    std::string TargetName;
    // The name the file has beside the target until it is renamed (empty while it has none),
    // and its place in the list of names removed on a signal (-1 when it has none).
    std::string Beside;
    int Slot = -1;

    bool OpenBeside(const std::string& folder, unsigned mode, Holding holding);
    bool Link();
    // Remove the name beside the target and let go of the file.
    void Discard();
};
