#include "platform/process_lock.hpp"

namespace lumivane::platform {

// Names become parts of file and kernel object names; nothing in them may change where those lie.
bool is_lock_name(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

} // namespace lumivane::platform
