#include "platform/gui/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace dovrenik {
namespace {

std::string json_string_literal(std::string_view text) {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Every call is posted as a text (JSON of [name, arguments text]), so the message is
// always serialisable and the native side always answers it.
constexpr std::string_view bridge_body = R"JS(
  if (window.__dovrenik) return;
  const channel = window.webkit.messageHandlers.dovrenik;
  const listeners = new Map();
  let nextListenerId = 1;
  const bridge = {
    label: WINDOW_LABEL,
    invoke(name, args) {
      let message;
      try {
        message = JSON.stringify([String(name), JSON.stringify(args === undefined ? {} : args)]);
      } catch (error) {
        return Promise.reject(String(error));
      }
      return channel.postMessage(message).then((answer) => {
        if (typeof answer !== 'string' || answer.length === 0) {
          throw 'no answer from the native side';
        }
        if (answer[0] === 'r') return JSON.parse(answer.slice(1));
        throw answer.slice(1);
      });
    },
    listen(name, handler) {
      const id = nextListenerId++;
      const eventName = String(name);
      if (!listeners.has(eventName)) listeners.set(eventName, new Map());
      listeners.get(eventName).set(id, handler);
      const remove = () => {
        const handlers = listeners.get(eventName);
        if (handlers) handlers.delete(id);
      };
      // The native side confirms the registration and may hand it a payload it kept
      // from before the page listened.
      return channel.postMessage(JSON.stringify({ listen: eventName })).then(
        (answer) => {
          if (typeof answer === 'string' && answer.length > 1 && answer[0] === 'r') {
            const held = JSON.parse(answer.slice(1));
            if (held && typeof held === 'object' && 'payload' in held) {
              setTimeout(() => {
                const handlers = listeners.get(eventName);
                if (handlers && handlers.has(id)) handler({ event: eventName, payload: held.payload });
              }, 0);
            }
          }
          return remove;
        },
        () => remove,
      );
    },
  };
  Object.defineProperty(window, '__dovrenik', { value: Object.freeze(bridge) });
  Object.defineProperty(window, '__dovrenik_emit', {
    value: (name, payloadText) => {
      const handlers = listeners.get(name);
      if (!handlers) return;
      let payload;
      try {
        payload = JSON.parse(payloadText);
      } catch (error) {
        return;
      }
      for (const handler of [...handlers.values()]) {
        try {
          handler({ event: name, payload });
        } catch (error) {
          console.error(error);
        }
      }
    },
  });
)JS";

}  // namespace

std::string bridge_script(std::string_view window_label) {
    std::string body(bridge_body);
    const std::string placeholder = "WINDOW_LABEL";
    body.replace(body.find(placeholder), placeholder.size(), json_string_literal(window_label));
    return "(() => {" + body + "})();";
}

std::string event_script(std::string_view name, std::string_view payload_json) {
    return "window.__dovrenik_emit && window.__dovrenik_emit(" + json_string_literal(name) + "," +
           json_string_literal(payload_json) + ");";
}

}  // namespace dovrenik
