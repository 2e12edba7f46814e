// Notices when a package's control files change on disk, cheaply enough to run every frame.
//
// Each watched file is queried at most once per second, the queries spread evenly over the frames (a round
// robin paced by the frame time), and a frame in which nothing changed allocates nothing. A change counts
// only once a second query finds the file as the one before, so a file caught while an editor is still
// writing it is not read until the writer is done; with one query per second a save is noticed within two
// seconds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileStamp.h"

class PackageWatcher {
  public:
    // The files (UTF-8 paths) of one package, or of one multi-package's Packages.tvo, under a key that names
    // it. Their stamps are taken now and count as the ones the running version was read from.
    void Watch(const std::string& strKey, const std::vector<std::string>& vctPaths);
    void Forget(const std::string& strKey);
    void Clear();
    bool Empty() const { return vctFiles.empty(); }
    bool IsWatched(const std::string& strKey) const;
    // The watched keys, each once, in watch order.
    std::vector<std::string> Keys() const;

    // Advances by the frame time (seconds) and queries the files now due. True when the files of some key
    // have settled in a state other than the one last acted upon; TakeChanged then gives those keys.
    bool Tick(double dblSeconds);
    // The keys whose files settled changed, each once, in watch order; forgets that they did.
    std::vector<std::string> TakeChanged();

    // Queries the files of a key now, before a reload reads them: the stamps that Problem judges and that
    // Acknowledge records are those of the files the reload reads.
    void Refresh(const std::string& strKey);
    // A reload of the key was tried on the refreshed files: that state is the reference from now on, so a
    // broken save is not read again until the next save. With bLoaded the running version now comes from
    // those files, so a file that is there now is one the package has (and its removal is refused).
    void Acknowledge(const std::string& strKey, bool bLoaded);
    // Why the refreshed files of a key cannot be read as a package: a control file that is now a folder, or
    // one the running version was read from (strRequired always) that is missing. Empty when none.
    std::string Problem(const std::string& strKey, const std::string& strRequired) const;

    std::size_t FileCount() const { return vctFiles.size(); }
    long QueryCount() const { return lngQueries; }

  private:
    struct File {
        std::string strKey;
        std::string strPath;               // UTF-8, for messages and keys
        std::filesystem::path pathNative;  // converted once, so that a query allocates nothing
        FileStamp stampActedOn;            // what the running version was read from, or a refused state
        FileStamp stampSeen;               // the latest query
        bool bPresentInPackage = false;
        bool bChanged = false;  // settled into a state other than stampActedOn, not yet taken
    };
    void Query(File& file);

    std::vector<File> vctFiles;
    std::size_t ulCursor = 0;
    double dblCredit = 0.0;  // queries earned by the frame time and not yet made
    bool bAnyChanged = false;
    long lngQueries = 0;
};
