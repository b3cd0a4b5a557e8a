#include "platform/x11/xdo_typer.hpp"

#include <string>

#include "platform/x11/x11_headers.hpp"

// xdo.h declares C functions without a linkage guard of its own.
extern "C" {
#include <xdo.h>
}
#undef Status

namespace dovrenik {
namespace {

// The delay libxdo leaves between two typed characters, in microseconds. A character
// that the keymap lacks is typed through a keycode bound for it just before and unbound
// just after; with libxdo's usual 12 ms a receiving terminal regularly looked the key up
// after the unbinding and lost the character (20 ms still did, 40 ms never did here).
constexpr useconds_t delay_between_characters = 40000;

struct XdoCloser {
    void operator()(xdo_t* xdo) const {
        if (xdo != nullptr) xdo_free(xdo);
    }
};
using XdoPtr = std::unique_ptr<xdo_t, XdoCloser>;

class XdoTyper final : public TextTyper {
  public:
    explicit XdoTyper(std::shared_ptr<InjectorRegistry> injectors)
        : injectors_(std::move(injectors)) {}

    Status type_text(std::string_view text) override {
        XdoPtr xdo(xdo_new(nullptr));
        if (!xdo || xdo->xdpy == nullptr) {
            return Error("キーボード入力のための X ディスプレイに接続できませんでした");
        }
        // The listener tells this application's input from the desktop's by the client's
        // resource-ID base, exactly as for the XTEST injectors.
        const auto id_base =
            static_cast<std::uint64_t>(XAllocID(xdo->xdpy) & XRecordIdBaseMask(xdo->xdpy));
        const bool marked = injectors_ && injectors_->add(id_base);
        // The C interface stops at a NUL byte, so each stretch between them is typed alone.
        std::string segment;
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find('\0', start);
            if (end == std::string_view::npos) end = text.size();
            segment.assign(text.substr(start, end - start));
            if (!segment.empty()) {
                xdo_enter_text_window(xdo.get(), CURRENTWINDOW, segment.c_str(),
                                      delay_between_characters);
            }
            start = end + 1;
        }
        XSync(xdo->xdpy, False);
        if (marked) injectors_->retire(id_base);
        return {};
    }

  private:
    std::shared_ptr<InjectorRegistry> injectors_;
};

}  // namespace

std::shared_ptr<TextTyper> make_xdo_typer(std::shared_ptr<InjectorRegistry> injectors) {
    return std::make_shared<XdoTyper>(std::move(injectors));
}

}  // namespace dovrenik
