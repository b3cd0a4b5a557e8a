/*
 * Builds the JavaScript that the native side runs in a page: the bridge itself, and the short
 * scripts that deliver one event or one channel message to it. The page posts a call as text and
 * gets a promise; the answer's leading mark decides whether that promise resolves or rejects, and
 * the counts in front of it tell each channel when it is complete. Events and channel messages
 * come the other way, through the two window functions that the bridge defines. Text from the
 * native side is put into a script as a JSON string literal, which the page then parses.
 */
#include "platform/gui/bridge_script.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace dovrenik {
namespace {

// ASCII only: U+2028, U+2029 and characters beyond the BMP travel as \u escapes.
std::string json_string_literal(std::string_view text) {
    // The result includes its quotes: a"b becomes "a\"b". Bytes that are not valid UTF-8 turn into
    // the replacement character; with the default error handler dump() would throw on them.
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Every call is posted as a text (JSON of [token, name, arguments text]), so the message
// is always serialisable and the native side always answers it. A function among the
// top-level arguments becomes a channel: {"__dovrenikChannel": id}; its messages arrive
// numbered and are handed over in that order.
constexpr std::string_view bridge_body = R"JS(
  if (window.__dovrenik) return;
  const handler = window.webkit.messageHandlers.dovrenik;
  const post = handler.postMessage.bind(handler);
  const token = BRIDGE_TOKEN;
  const listeners = new Map();
  const earlyTargeted = new Map();
  const channels = new Map();
  let nextChannelId = 1;

  const dropWhenDone = (id) => {
    const channel = channels.get(id);
    if (channel && channel.last !== null && channel.next >= channel.last) channels.delete(id);
  };
  const deliverInOrder = (channel) => {
    while (channel.buffered.has(channel.next)) {
      const payload = channel.buffered.get(channel.next);
      channel.buffered.delete(channel.next);
      channel.next += 1;
      try {
        channel.callback(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const withChannels = (args, ids) => {
    if (args === null || typeof args !== 'object' || Array.isArray(args)) return args;
    const sent = {};
    for (const [key, value] of Object.entries(args)) {
      if (typeof value === 'function') {
        const id = nextChannelId++;
        channels.set(id, { callback: value, next: 0, buffered: new Map(), last: null });
        ids.push(id);
        sent[key] = { __dovrenikChannel: id };
      } else {
        sent[key] = value;
      }
    }
    return sent;
  };
  const call = (name, args) => {
    const ids = [];
    let message;
    try {
      const sent = withChannels(args === undefined ? {} : args, ids);
      message = JSON.stringify([token, String(name), JSON.stringify(sent)]);
    } catch (error) {
      ids.forEach((id) => channels.delete(id));
      return Promise.reject(String(error));
    }
    return post(message).then((answer) => {
      let text = typeof answer === 'string' ? answer : '';
      let counts = {};
      if (text[0] === 'C') {
        const end = text.indexOf('\n');
        counts = JSON.parse(text.slice(1, end));
        text = text.slice(end + 1);
      }
      for (const id of ids) {
        const channel = channels.get(id);
        if (channel) {
          channel.last = counts[id] ?? 0;
          dropWhenDone(id);
        }
      }
      if (text.length === 0) throw 'no answer from the native side';
      if (text[0] === 'r') return JSON.parse(text.slice(1));
      throw text.slice(1);
    }, (error) => {
      ids.forEach((id) => channels.delete(id));
      throw String(error);
    });
  };
  const handOver = (name, eventId, handlerOf, payload) => {
    try {
      handlerOf({ event: name, payload });
    } catch (error) {
      console.error(error);
    }
  };

  const bridge = {
    label: WINDOW_LABEL,
    invoke: call,
    // Resolves, once the native side has registered the listener, with the function
    // that removes it again.
    listen(name, handlerOf) {
      const eventName = String(name);
      return call('plugin:event|listen', { event: eventName }).then((eventId) => {
        if (!listeners.has(eventName)) listeners.set(eventName, new Map());
        listeners.get(eventName).set(eventId, handlerOf);
        const early = earlyTargeted.get(eventId);
        if (early !== undefined) {
          earlyTargeted.delete(eventId);
          setTimeout(() => {
            if (listeners.get(eventName)?.has(eventId)) handOver(eventName, eventId, handlerOf, early);
          }, 0);
        }
        let removed = false;
        return () => {
          if (removed) return;
          removed = true;
          listeners.get(eventName)?.delete(eventId);
          call('plugin:event|unlisten', { event: eventName, eventId }).catch(() => {});
        };
      });
    },
  };
  Object.defineProperty(window, '__dovrenik', { value: Object.freeze(bridge) });
  Object.defineProperty(window, '__dovrenik_emit', {
    value: (name, payloadText, targetId) => {
      let payload;
      try {
        payload = JSON.parse(payloadText);
      } catch (error) {
        return;
      }
      const handlers = listeners.get(name);
      if (targetId) {
        const only = handlers?.get(targetId);
        // The registration's answer may still be on its way.
        if (only) handOver(name, targetId, only, payload);
        else earlyTargeted.set(targetId, payload);
        return;
      }
      if (!handlers) return;
      for (const [eventId, handlerOf] of [...handlers.entries()]) {
        handOver(name, eventId, handlerOf, payload);
      }
    },
  });
  Object.defineProperty(window, '__dovrenik_channel', {
    value: (id, index, payloadText) => {
      const channel = channels.get(id);
      if (!channel || index < channel.next || (channel.last !== null && index >= channel.last)) {
        return;
      }
      let payload;
      try {
        payload = JSON.parse(payloadText);
      } catch (error) {
        return;
      }
      channel.buffered.set(index, payload);
      deliverInOrder(channel);
      dropWhenDone(id);
    },
  });
  // A link that would open a new window opens its address on the desktop instead.
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || link.target !== '_blank') return;
    const address = link.href;
    if (!/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
    event.preventDefault();
    call('plugin:shell|open', { path: address }).catch((error) => console.error(error));
  });
)JS";

// Replaces the first occurrence only. The placeholder must be in the text: otherwise find() gives
// npos and replace() throws std::out_of_range.
void replace_once(std::string& text, std::string_view placeholder, const std::string& value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

// Both values are inserted with their quotes, so the placeholders stand bare in the body. Renaming
// one there means renaming it here too.
std::string bridge_script(std::string_view window_label, std::string_view token) {
    std::string body(bridge_body);
    // The label goes in first on purpose. BRIDGE_TOKEN stands earlier in the body than
    // WINDOW_LABEL, so the next search meets the real placeholder before it could meet the same
    // word inside a label.
    replace_once(body, "WINDOW_LABEL", json_string_literal(window_label));
    replace_once(body, "BRIDGE_TOKEN", json_string_literal(token));
    // The function wrapper keeps the body's constants out of the page's global scope. It also
    // makes the body's early `return` legal, which leaves a page that already has the bridge
    // unchanged.
    return "(() => {" + body + "})();";
}

// For the name tick, the payload 1 and listener 7 the call reads
// window.__dovrenik_emit("tick","1",7). The payload is JSON inside a string literal, so the page
// parses it a second time and drops the event if that fails. An event for a listener the page does
// not know yet is kept under its id until listen() has its answer, then handed over from a timer.
std::string event_script(std::string_view name, std::string_view payload_json,
                         long long listener_id) {
    // The leading test makes the script do nothing in a page where the bridge is not installed.
    std::string script = "window.__dovrenik_emit && window.__dovrenik_emit(" +
                         json_string_literal(name) + "," + json_string_literal(payload_json);
    // Without the third argument the page sees an undefined target and calls every listener of the
    // name.
    if (listener_id > 0) script += fmt::format(",{}", listener_id);
    return script + ");";
}

// Indexes must start at 0 and have no gaps, because the page holds a message back until all
// earlier ones are there: if 1 arrives before 0, it waits and both are delivered when 0 comes. An
// index already delivered is ignored. Once the call's answer gives a count of 2, the channel is
// removed as soon as messages 0 and 1 are delivered; a count of 0 removes it at once.
std::string channel_script(long long id, unsigned long long index, std::string_view payload_json) {
    // The id and index are plain numbers, so only the payload needs quoting. A payload that is not
    // valid JSON is dropped by the page, and later messages then stay buffered behind the gap.
    return fmt::format("window.__dovrenik_channel && window.__dovrenik_channel({},{},{});", id,
                       index, json_string_literal(payload_json));
}

}  // namespace dovrenik
