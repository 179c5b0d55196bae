#include "cleanup/directory_stack.hpp"

#include <algorithm>
#include <utility>

namespace lumivane {

DirectoryStack::DirectoryStack(platform::files::Directory start,
                               std::vector<platform::files::DirEntry> entries, std::size_t max_open)
    : m_max_open(std::max<std::size_t>(max_open, 2)) {
    Frame frame;
    frame.id = start.id();
    frame.dir.emplace(std::move(start));
    frame.entries = std::move(entries);
    m_frames.push_back(std::move(frame));
}

void DirectoryStack::push(std::string name, platform::files::Directory dir,
                          std::vector<platform::files::DirEntry> entries) {
    Frame frame;
    frame.name = std::move(name);
    frame.id = dir.id();
    frame.entries = std::move(entries);
    m_frames.push_back(std::move(frame));
    adopt(m_frames.size() - 1, std::move(dir));
}

void DirectoryStack::pop() {
    if (m_frames.size() > 1 && m_frames.back().dir)
        --m_open;
    m_frames.pop_back();
    m_low = std::min(m_low, std::max<std::size_t>(m_frames.size(), 1));
}

const platform::files::Directory* DirectoryStack::directory(std::size_t index) {
    Frame& frame = m_frames[index];
    if (frame.dir)
        return &*frame.dir;
    if (frame.lost)
        return nullptr;
    if (auto dir = reopen(index)) {
        adopt(index, std::move(*dir));
        return &*m_frames[index].dir;
    }
    frame.lost = true;
    frame.entries.clear();
    frame.next = 0;
    return nullptr;
}

std::optional<platform::files::Directory> DirectoryStack::reopen(std::size_t index) {
    const Frame& frame = m_frames[index];
    // The quick way: up from the open child. The identity check makes it safe even if the child
    // was moved elsewhere meanwhile, since ".." then names some other directory.
    if (index + 1 < m_frames.size() && m_frames[index + 1].dir) {
        if (auto up = m_frames[index + 1].dir->open_parent(frame.id))
            return std::move(*up);
    }
    // Otherwise down by name from the nearest open directory above, checking every step; the
    // starting directory is always open.
    std::size_t base = index;
    while (!m_frames[base - 1].dir)
        --base;
    std::optional<platform::files::Directory> current;
    for (std::size_t i = base; i <= index; ++i) {
        const platform::files::Directory& from = current ? *current : *m_frames[base - 1].dir;
        auto next = from.open_child(m_frames[i].name, m_frames[i].id);
        if (!next)
            return std::nullopt;
        current.emplace(std::move(*next));
    }
    return current;
}

void DirectoryStack::adopt(std::size_t index, platform::files::Directory dir) {
    m_frames[index].dir.emplace(std::move(dir));
    ++m_open;
    m_low = std::min(m_low, index);
    close_surplus(index);
}

void DirectoryStack::close_surplus(std::size_t keep) {
    // Close the shallowest ones: the walk works at the deep end and climbs back one level at a time.
    const std::size_t top = m_frames.size() - 1;
    for (std::size_t i = m_low; m_open > m_max_open && i < m_frames.size(); ++i) {
        if (i == keep || i == top || !m_frames[i].dir)
            continue;
        m_frames[i].dir.reset();
        --m_open;
    }
    while (m_low < m_frames.size() && !m_frames[m_low].dir)
        ++m_low;
}

} // namespace lumivane
