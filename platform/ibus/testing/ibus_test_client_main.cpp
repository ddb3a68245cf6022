// zanvo_ibus_client: an IBus client for the tests, as an application's input
// module is one: it connects to the daemon (IBUS_ADDRESS, else the address
// file), makes an input context and drives it by commands read from its
// standard input, one a line; it prints what the input context hears, one
// event a line, and "ok <command>" once a command and the events it caused
// are through. Keys go synchronously: the engine's signals for a key arrive
// before its answer.
//
// Commands:
//   context <name> <capabilities>   a new input context named <name>
//                                   ("gtk3-im:gedit"), IBusCapabilite bits
//   engine <name>                   sets the context's engine (it must
//                                   have the focus), then polls until it
//                                   is attached; nothing when the context
//                                   has it already
//   engine?                         prints "engine <name>" (or "engine -")
//   global <name> / global?         the daemon's global engine
//   own <bus name>                  requests the name ("own <reply>")
//   disown <bus name>               releases it
//   focus-in, focus-out, reset
//   cursor <x> <y> <w> <h>
//   surrounding <cursor> <anchor> <text>   sent now, and again whenever
//                                   the engine asks for it
//   editor                          from now on, as a GTK field: commits
//                                   and the printable keys the engine
//                                   passes back are typed at the caret
//                                   into the surrounding text (deletions
//                                   applied), which is sent after each
//                                   change
//   content-type <purpose> <hints>
//   key <keysym name>               press and release, US layout, Shift
//                                   around a shifted key
//   press <keysym name> / release <keysym name>
//   type <text>                     "key" for each character
//   time-type <text>                the same, and after each key
//                                   "time <character> <µs>": from sending
//                                   the press to the first preedit after it
//   activate <property> <state>
//   panel                           also be the daemon's panel, as GNOME
//                                   Shell is: it gets the lookup tables
//                                   of contexts that cannot show them
//   panel-click <index>, panel-page-up, panel-page-down
//   quit
// Events:
//   key <name> <press handled> <release handled>
//   commit <text>
//   typed <text>                    a key passed back that the editor typed
//   preedit <cursor> <visible> <text>      show-preedit, hide-preedit
//   forward <keysym name> <keycode> <state, hex>
//   delete-surrounding <offset> <count>
//   table <visible> <cursor> <orientation> <label>=<text> ...  hide-table
//   panel-table ..., panel-hide-table   the same, as the panel got them
//   panel-aux <visible> <text>, panel-hide-aux   the panel's auxiliary text
//   properties                       then one "prop" line each, "end"
//   prop <key> <type> <state> <visible> <label>   (sub-properties as
//                                    <parent>/<key>)
//   update-property <key> <type> <state> <visible> <label>
//   require-surrounding
//   error <text>
#include <ibus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/imhost/key_table.h"
#include "platform/imhost/keysym.h"
#include "platform/imhost/utf16_text.h"

namespace {

IBusBus* bus = nullptr;
IBusInputContext* context = nullptr;
IBusPanelService* panel = nullptr;
GMainLoop* loop = nullptr;
std::string pendingInput;

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void drain() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

std::string textOf(IBusText* text) {
  const gchar* s = text ? ibus_text_get_text(text) : nullptr;
  return s ? s : "";
}

std::string keysymName(guint keyval) { return zanvo::keysym::name(keyval); }

void printProperty(IBusProperty* prop, const std::string& prefix, const char* head) {
  const std::string key = prefix + ibus_property_get_key(prop);
  std::ostringstream line;
  line << head << ' ' << key << ' ' << ibus_property_get_prop_type(prop) << ' ' << ibus_property_get_state(prop)
       << ' ' << (ibus_property_get_visible(prop) ? 1 : 0) << ' ' << textOf(ibus_property_get_label(prop));
  say(line.str());
  IBusPropList* subs = ibus_property_get_sub_props(prop);
  for (guint i = 0; subs && ibus_prop_list_get(subs, i); ++i) {
    printProperty(ibus_prop_list_get(subs, i), key + "/", "prop");
  }
}

// The surrounding text last set; an application sends it again when the
// engine asks for it.
struct Surrounding {
  std::string text;
  guint cursor = 0;
  guint anchor = 0;
};
std::optional<Surrounding> surrounding;
// The "editor" command came.
bool editor = false;

void sendSurrounding();

// In the editor: `text` replaces the selection and the caret follows it;
// the context hears at once.
void typeIntoEditor(const std::string& text) {
  if (!editor) return;
  Surrounding& field = surrounding ? *surrounding : surrounding.emplace();
  std::u32string chars = zanvo::utf8ToUtf32(field.text);
  const size_t from = std::min<size_t>(std::min(field.cursor, field.anchor), chars.size());
  const size_t to = std::min<size_t>(std::max(field.cursor, field.anchor), chars.size());
  const std::u32string typed = zanvo::utf8ToUtf32(text);
  chars.replace(from, to - from, typed);
  field.text = zanvo::utf32ToUtf8(chars);
  field.cursor = field.anchor = static_cast<guint>(from + typed.size());
  sendSurrounding();
}

// ---- The input context's signals ----

void onCommit(IBusInputContext*, IBusText* text, gpointer) {
  say("commit " + textOf(text));
  typeIntoEditor(textOf(text));
}

// When the first preedit after a timed press arrived (µs, monotonic).
gint64 preeditArrived = 0;

void onPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, gpointer) {
  if (preeditArrived == 0) preeditArrived = g_get_monotonic_time();
  say("preedit " + std::to_string(cursor) + " " + (visible ? "1" : "0") + " " + textOf(text));
}

void onShowPreedit(IBusInputContext*, gpointer) { say("show-preedit"); }
void onHidePreedit(IBusInputContext*, gpointer) { say("hide-preedit"); }

void onForward(IBusInputContext*, guint keyval, guint keycode, guint state, gpointer) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", state);
  say("forward " + keysymName(keyval) + " " + std::to_string(keycode) + " " + hex);
}

void onDeleteSurrounding(IBusInputContext*, gint offset, guint count, gpointer) {
  say("delete-surrounding " + std::to_string(offset) + " " + std::to_string(count));
  if (!editor || !surrounding) return;
  std::u32string chars = zanvo::utf8ToUtf32(surrounding->text);
  const int64_t from = std::clamp<int64_t>(int64_t{surrounding->cursor} + offset, 0, int64_t(chars.size()));
  const int64_t to = std::min<int64_t>(from + count, int64_t(chars.size()));
  chars.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  surrounding->text = zanvo::utf32ToUtf8(chars);
  surrounding->cursor = surrounding->anchor = static_cast<guint>(from);
  sendSurrounding();
}

std::string tableLine(const char* head, IBusLookupTable* table, gboolean visible) {
  std::ostringstream line;
  line << head << ' ' << (visible ? 1 : 0) << ' ' << ibus_lookup_table_get_cursor_pos(table) << ' '
       << ibus_lookup_table_get_orientation(table);
  const guint n = ibus_lookup_table_get_number_of_candidates(table);
  for (guint i = 0; i < n; ++i) {
    IBusText* label = ibus_lookup_table_get_label(table, i);
    line << ' ' << (label ? textOf(label) : std::to_string(i + 1)) << '='
         << textOf(ibus_lookup_table_get_candidate(table, i));
  }
  return line.str();
}

void onTable(IBusInputContext*, IBusLookupTable* table, gboolean visible, gpointer) {
  say(tableLine("table", table, visible));
}

void onPanelTable(IBusPanelService*, IBusLookupTable* table, gboolean visible, gpointer) {
  say(tableLine("panel-table", table, visible));
}

void onPanelHideTable(IBusPanelService*, gpointer) { say("panel-hide-table"); }

void onPanelAux(IBusPanelService*, IBusText* text, gboolean visible, gpointer) {
  say(std::string("panel-aux ") + (visible ? "1 " : "0 ") + (text ? ibus_text_get_text(text) : ""));
}

void onPanelHideAux(IBusPanelService*, gpointer) { say("panel-hide-aux"); }

void onHideTable(IBusInputContext*, gpointer) { say("hide-table"); }

void onRegisterProperties(IBusInputContext*, IBusPropList* props, gpointer) {
  say("properties");
  for (guint i = 0; props && ibus_prop_list_get(props, i); ++i) printProperty(ibus_prop_list_get(props, i), "", "prop");
  say("end");
}

void onUpdateProperty(IBusInputContext*, IBusProperty* prop, gpointer) { printProperty(prop, "", "update-property"); }

// Straight to the daemon: libibus's own call sends nothing until the engine
// has asked, and then only a text that changed.
void sendSurrounding() {
  if (!context || !surrounding) return;
  IBusText* text = ibus_text_new_from_string(surrounding->text.c_str());
  GVariant* serialized = ibus_serializable_serialize(IBUS_SERIALIZABLE(text));
  g_dbus_proxy_call_sync(G_DBUS_PROXY(context), "SetSurroundingText",
                         g_variant_new("(vuu)", serialized, surrounding->cursor, surrounding->anchor),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(g_object_ref_sink(text));
}

void onRequireSurrounding(IBusInputContext*, gpointer) {
  say("require-surrounding");
  sendSurrounding();
}

// ---- Commands ----

std::optional<std::string> currentEngine() {
  if (!context) return std::nullopt;
  IBusEngineDesc* desc = ibus_input_context_get_engine(context);
  if (!desc) return std::nullopt;
  std::string name = ibus_engine_desc_get_name(desc);
  return name;
}

bool sendKey(guint keyval, guint keycode, guint state) {
  return ibus_input_context_process_key_event(context, keyval, keycode, state);
}

// Press and release of one key by keysym, as a US keyboard sends it.
void typeKeysym(guint keyval, const std::string& name) {
  guint keycode = 0;
  bool shifted = false;
  if (const auto place = zanvo::keyByKeysym(keyval)) {
    keycode = place->key->linuxCode;
    shifted = place->shifted;
  }
  constexpr guint kShiftCode = 42;  // KEY_LEFTSHIFT
  if (shifted) sendKey(IBUS_KEY_Shift_L, kShiftCode, 0);
  const guint state = shifted ? IBUS_SHIFT_MASK : 0;
  const bool down = sendKey(keyval, keycode, state);
  drain();
  // Passed back, a printable key is typed behind the signals that came
  // before the answer, as GTK's module queues it.
  const gunichar c = ibus_keyval_to_unicode(keyval);
  if (!down && editor && c >= 0x20 && c != 0x7f) {
    const std::string text = zanvo::utf32ToUtf8(std::u32string(1, static_cast<char32_t>(c)));
    say("typed " + text);
    typeIntoEditor(text);
  }
  const bool up = sendKey(keyval, keycode, state | IBUS_RELEASE_MASK);
  if (shifted) sendKey(IBUS_KEY_Shift_L, kShiftCode, IBUS_SHIFT_MASK | IBUS_RELEASE_MASK);
  drain();
  say("key " + name + " " + (down ? "1" : "0") + " " + (up ? "1" : "0"));
}

std::optional<guint> keysymByName(const std::string& name) {
  if (const auto sym = zanvo::keysym::fromName(name)) return *sym;
  const std::u32string chars = zanvo::utf8ToUtf32(name);
  if (chars.size() == 1) return zanvo::keysym::fromUnicode(chars[0]);
  return std::nullopt;
}

void connectSignals() {
  g_signal_connect(context, "commit-text", G_CALLBACK(onCommit), nullptr);
  g_signal_connect(context, "update-preedit-text", G_CALLBACK(onPreedit), nullptr);
  g_signal_connect(context, "show-preedit-text", G_CALLBACK(onShowPreedit), nullptr);
  g_signal_connect(context, "hide-preedit-text", G_CALLBACK(onHidePreedit), nullptr);
  g_signal_connect(context, "forward-key-event", G_CALLBACK(onForward), nullptr);
  g_signal_connect(context, "delete-surrounding-text", G_CALLBACK(onDeleteSurrounding), nullptr);
  g_signal_connect(context, "update-lookup-table", G_CALLBACK(onTable), nullptr);
  g_signal_connect(context, "hide-lookup-table", G_CALLBACK(onHideTable), nullptr);
  g_signal_connect(context, "register-properties", G_CALLBACK(onRegisterProperties), nullptr);
  g_signal_connect(context, "update-property", G_CALLBACK(onUpdateProperty), nullptr);
  g_signal_connect(context, "require-surrounding-text", G_CALLBACK(onRequireSurrounding), nullptr);
}

// The rest of `line` after `words` words.
std::string restAfter(const std::string& line, int words) {
  size_t at = 0;
  for (int i = 0; i < words; ++i) {
    at = line.find(' ', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  return line.substr(at);
}

bool needsContext(const std::string& command) {
  if (context) return false;
  say("error no input context for " + command);
  return true;
}

void run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command.empty()) return;
  if (command == "quit") {
    g_main_loop_quit(loop);
    return;
  }
  if (command == "panel") {
    panel = ibus_panel_service_new(ibus_bus_get_connection(bus));
    g_signal_connect(panel, "update-lookup-table", G_CALLBACK(onPanelTable), nullptr);
    g_signal_connect(panel, "hide-lookup-table", G_CALLBACK(onPanelHideTable), nullptr);
    g_signal_connect(panel, "update-auxiliary-text", G_CALLBACK(onPanelAux), nullptr);
    g_signal_connect(panel, "hide-auxiliary-text", G_CALLBACK(onPanelHideAux), nullptr);
    if (ibus_bus_request_name(bus, IBUS_SERVICE_PANEL, 0) != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      say("error not the panel");
    }
  } else if (command == "panel-click" || command == "panel-page-up" || command == "panel-page-down") {
    if (!panel) {
      say("error no panel");
    } else if (command == "panel-click") {
      guint index = 0;
      in >> index;
      ibus_panel_service_candidate_clicked(panel, index, 1, 0);
    } else if (command == "panel-page-up") {
      ibus_panel_service_page_up(panel);
    } else {
      ibus_panel_service_page_down(panel);
    }
  } else if (command == "context") {
    std::string name;
    guint caps = 0;
    in >> name >> caps;
    context = ibus_bus_create_input_context(bus, name.c_str());
    if (!context) {
      say("error no input context");
    } else {
      connectSignals();
      ibus_input_context_set_capabilities(context, caps);
    }
  } else if (command == "engine") {
    std::string name;
    in >> name;
    if (needsContext(command)) return;
    // A context that has the engine (the global one, attached as it got
    // the focus) keeps it: setting it again makes the daemon start another
    // engine object and move the context there later, dropping the
    // composition of keys sent meanwhile.
    if (currentEngine() == name) {
      say("engine " + name);
      return;
    }
    ibus_input_context_set_engine(context, name.c_str());
    // The daemon attaches the engine once its component answers.
    for (int tries = 0; tries < 3000 && currentEngine() != name; ++tries) {
      drain();
      g_usleep(20000);
    }
    drain();
    say("engine " + currentEngine().value_or("-"));
  } else if (command == "own") {
    std::string name;
    in >> name;
    say("own " + std::to_string(ibus_bus_request_name(bus, name.c_str(), 0)));
  } else if (command == "disown") {
    std::string name;
    in >> name;
    ibus_bus_release_name(bus, name.c_str());
  } else if (command == "engine?") {
    say("engine " + currentEngine().value_or("-"));
  } else if (command == "global") {
    std::string name;
    in >> name;
    if (!ibus_bus_set_global_engine(bus, name.c_str())) say("error global " + name);
  } else if (command == "global?") {
    IBusEngineDesc* desc = ibus_bus_get_global_engine(bus);
    say(std::string("global ") + (desc ? ibus_engine_desc_get_name(desc) : "-"));
    if (desc) g_object_unref(desc);
  } else if (needsContext(command)) {
    return;
  } else if (command == "focus-in") {
    ibus_input_context_focus_in(context);
  } else if (command == "focus-out") {
    ibus_input_context_focus_out(context);
  } else if (command == "reset") {
    ibus_input_context_reset(context);
  } else if (command == "cursor") {
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    ibus_input_context_set_cursor_location(context, x, y, w, h);
  } else if (command == "surrounding") {
    Surrounding value;
    in >> value.cursor >> value.anchor;
    value.text = restAfter(line, 3);
    surrounding = value;
    sendSurrounding();
  } else if (command == "editor") {
    editor = true;
  } else if (command == "content-type") {
    guint purpose = 0, hints = 0;
    in >> purpose >> hints;
    ibus_input_context_set_content_type(context, purpose, hints);
  } else if (command == "key" || command == "press" || command == "release") {
    std::string name;
    in >> name;
    const auto keyval = keysymByName(name);
    if (!keyval) {
      say("error no key " + name);
    } else if (command == "key") {
      typeKeysym(*keyval, name);
    } else {
      guint keycode = 0;
      if (const auto place = zanvo::keyByKeysym(*keyval)) keycode = place->key->linuxCode;
      const bool handled = sendKey(*keyval, keycode, command == "release" ? IBUS_RELEASE_MASK : 0);
      say(command + " " + name + " " + (handled ? "1" : "0"));
    }
  } else if (command == "type") {
    for (char32_t c : zanvo::utf8ToUtf32(restAfter(line, 1))) {
      const std::string name = zanvo::utf32ToUtf8(std::u32string(1, c));
      typeKeysym(c == U' ' ? IBUS_KEY_space : zanvo::keysym::fromUnicode(c), name);
    }
  } else if (command == "time-type") {
    for (char32_t c : zanvo::utf8ToUtf32(restAfter(line, 1))) {
      const std::string name = zanvo::utf32ToUtf8(std::u32string(1, c));
      preeditArrived = 0;
      const gint64 start = g_get_monotonic_time();
      typeKeysym(c == U' ' ? IBUS_KEY_space : zanvo::keysym::fromUnicode(c), name);
      say("time " + name + " " + (preeditArrived ? std::to_string(preeditArrived - start) : std::string("-")));
    }
  } else if (command == "activate") {
    std::string name;
    guint state = 0;
    in >> name >> state;
    ibus_input_context_property_activate(context, name.c_str(), state);
  } else {
    say("error unknown command " + command);
    return;
  }
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & G_IO_IN) {
    char buffer[4096];
    const ssize_t got = ::read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer);
    if (got <= 0) {
      g_main_loop_quit(loop);
      return FALSE;
    }
    pendingInput.append(buffer, static_cast<size_t>(got));
    size_t newline;
    while ((newline = pendingInput.find('\n')) != std::string::npos) {
      const std::string line = pendingInput.substr(0, newline);
      pendingInput.erase(0, newline + 1);
      run(line);
      drain();
      say("ok " + line);
      if (line == "quit") return FALSE;
    }
    return TRUE;
  }
  g_main_loop_quit(loop);
  return FALSE;
}

// Why a connection to the daemon fails now: libibus drops the reason.
std::string whyNoConnection() {
  const gchar* address = ibus_get_address();
  if (!address) return "no address";
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  std::string why = std::string(address) + ": " + (error ? error->message : "it answers now");
  if (error) g_error_free(error);
  if (connection) g_object_unref(connection);
  return why;
}

// The bus, connected, or null once "error ..." is said. A first connection
// that fails is tried once more, saying so on standard error: the daemon
// has been seen to refuse one now and then on a loaded machine, which is
// not what the tests look at; a daemon that is gone fails both.
IBusBus* connectToDaemon() {
  for (int attempt = 1;; ++attempt) {
    IBusBus* connected = ibus_bus_new();
    if (ibus_bus_is_connected(connected)) return connected;
    const std::string why = whyNoConnection();
    // libibus keeps one bus per process: destroying it makes the next new.
    ibus_object_destroy(IBUS_OBJECT(connected));
    g_object_unref(connected);
    if (attempt == 2) {
      say("error no IBus daemon answers at " + why);
      return nullptr;
    }
    std::fprintf(stderr, "zanvo_ibus_client: the first connection failed (%s); trying once more\n", why.c_str());
  }
}

}  // namespace

int main() {
  ibus_init();
  bus = connectToDaemon();
  if (!bus) return 1;
  g_signal_connect(bus, "disconnected", G_CALLBACK(+[](IBusBus*, gpointer) {
                     say("error the daemon went away");
                     g_main_loop_quit(loop);
                   }),
                   nullptr);
  loop = g_main_loop_new(nullptr, FALSE);
  // The watch holds the channel; destroying it at the end frees both.
  GIOChannel* input = g_io_channel_unix_new(0);
  GSource* watch = g_io_create_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_io_channel_unref(input);
  g_source_set_callback(watch, G_SOURCE_FUNC(onInput), nullptr, nullptr);
  g_source_attach(watch, nullptr);
  say("ready");
  g_main_loop_run(loop);
  g_source_destroy(watch);
  g_source_unref(watch);
  if (context) {
    ibus_proxy_destroy(IBUS_PROXY(context));
    g_object_unref(context);
  }
  g_object_unref(bus);
  g_main_loop_unref(loop);
  return 0;
}
