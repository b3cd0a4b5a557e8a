#pragma once
// Text on the X11 CLIPBOARD selection. Setting the text makes a process-lifetime owner
// (a connection and an unmapped window served by a thread of its own) that answers
// other clients' requests for UTF8_STRING and TARGETS until another client takes the
// selection, so the text stays pasteable after the statement that set it has ended.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace dovrenik {

class X11Clipboard {
  public:
    X11Clipboard();
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // False when there is no display or the selection could not be taken.
    bool set_text(std::string_view text);
    // The selection's text (UTF8_STRING, else STRING as Latin-1); empty when there is
    // no owner, no text or no display.
    std::string text();

  private:
    class Owner;
    std::mutex owner_mutex_;
    std::unique_ptr<Owner> owner_;  // made at the first set_text
};

}  // namespace dovrenik
