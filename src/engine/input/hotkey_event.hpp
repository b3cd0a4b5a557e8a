#pragma once

namespace dovrenik {

// The message on the hot-key channel: which hot key was pressed.
enum class HotkeyEvent { Record, Play, Pause };

}  // namespace dovrenik
