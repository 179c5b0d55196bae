#pragma once
// The chain of directories from a walk's starting directory down to the one being walked, kept on
// the heap so that no depth of tree can overflow the call stack. Only a bounded number of them
// hold an open descriptor; the others are reopened when the walk climbs back to them, each one
// checked against the identity the walk saw when it first went down, so a directory that was
// swapped or replaced by a link meanwhile is never taken for the one that was there.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_ops.hpp"

namespace lumivane {

class DirectoryStack {
public:
    struct Frame {
        std::string name; ///< the name in the parent directory (empty for the starting directory)
        platform::files::FileId id;
        std::optional<platform::files::Directory> dir; ///< empty while closed, or for good once lost
        bool lost = false;                             ///< could not be reached again as the same directory
        std::vector<platform::files::DirEntry> entries;
        std::size_t next = 0; ///< the next entry to visit
        /// An entry was removed from it during the walk, which made it freshly written.
        bool changed = false;
    };

    /// `max_open` bounds the open descriptors besides the starting directory's (at least 2).
    DirectoryStack(platform::files::Directory start, std::vector<platform::files::DirEntry> entries,
                   std::size_t max_open);

    /// Goes one level down into `dir`, the entry `name` of the top directory.
    void push(std::string name, platform::files::Directory dir,
              std::vector<platform::files::DirEntry> entries);
    /// Drops the top frame and closes its directory.
    void pop();

    Frame& top() { return m_frames.back(); }
    Frame& at(std::size_t index) { return m_frames[index]; }
    std::size_t size() const { return m_frames.size(); }

    /// The open directory of frame `index`, reopened if it was closed. Null when it cannot be
    /// reached again as the same directory: the frame is then marked lost and its remaining
    /// entries dropped.
    const platform::files::Directory* directory(std::size_t index);

    /// How many frames hold an open descriptor, the starting directory included.
    std::size_t open_count() const { return m_open + 1; }

private:
    std::optional<platform::files::Directory> reopen(std::size_t index);
    void adopt(std::size_t index, platform::files::Directory dir);
    void close_surplus(std::size_t keep);

    std::vector<Frame> m_frames;
    std::size_t m_max_open;
    std::size_t m_open = 0; ///< open frames other than the first
    std::size_t m_low = 1;  ///< no frame below this index (except the first) is open
};

} // namespace lumivane
