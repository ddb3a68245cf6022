#include "tools/host/interactive.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>

#include "tools/host/engine_session.h"

namespace zanvo::host {
namespace {

// Drops the last UTF-8 character of `text`.
void popCharacter(std::string& text) {
  while (!text.empty()) {
    const bool lead = (static_cast<unsigned char>(text.back()) & 0xC0) != 0x80;
    text.pop_back();
    if (lead) break;
  }
}

bool isBufferKey(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\''; }

void writeAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

InteractiveHost::InteractiveHost(EngineSession& session)
    : session_(session), composition_(session), plans_(allPlans()) {
  for (const auto& note : session_.takeNotes()) message_ += note + "\n";
}

void InteractiveHost::commit(const std::string& text) { committed_ += text; }

void InteractiveHost::choose(size_t indexOnPage) {
  const size_t index = page_ * kPageSize + indexOnPage;
  if (auto text = composition_.choose(index)) {
    commit(*text);
    page_ = 0;
  }
}

void InteractiveHost::nextPlan() {
  composition_.clear();
  page_ = 0;
  auto current = std::find(plans_.begin(), plans_.end(), session_.plan());
  const InputPlan& next = current == plans_.end() || current + 1 == plans_.end() ? plans_.front() : *(current + 1);
  try {
    session_.setPlan(next);
  } catch (const std::exception& e) {
    message_ = std::string("cannot switch to ") + next.label() + ": " + e.what() + "\n";
    return;
  }
  for (const auto& note : session_.takeNotes()) message_ += note + "\n";
}

bool InteractiveHost::handle(const Key& key) {
  message_.clear();
  const bool composing = !composition_.buffer().empty();
  const size_t pages = (composition_.candidates().size() + kPageSize - 1) / kPageSize;
  switch (key.kind) {
    case Key::Kind::Quit:
      return false;
    case Key::Kind::Tab:
      nextPlan();
      return true;
    case Key::Kind::Escape:
      if (composing) composition_.clear();
      page_ = 0;
      return true;
    case Key::Kind::Backspace:
      if (composing) {
        composition_.backspace();
        page_ = 0;
      } else {
        popCharacter(committed_);
      }
      return true;
    case Key::Kind::Enter:
      if (composing) {
        commit(composition_.buffer());
        composition_.clear();
        page_ = 0;
      }
      return true;
    case Key::Kind::Other:
      return true;
    case Key::Kind::Text:
      break;
  }
  const char c = key.ch;
  if (isBufferKey(c)) {
    composition_.type(std::string(1, c));
    page_ = 0;
  } else if (composing && c >= '1' && c <= '9') {
    choose(static_cast<size_t>(c - '1'));
  } else if (composing && c == ' ') {
    if (composition_.candidates().empty()) {
      commit(composition_.buffer());
      composition_.clear();
    } else {
      choose(0);
    }
  } else if (composing && (c == '-' || c == ',')) {
    if (page_ > 0) --page_;
  } else if (composing && (c == '=' || c == '.')) {
    if (page_ + 1 < pages) ++page_;
  } else if (!composing) {
    commit(std::string(1, c));
  }
  return true;
}

std::string InteractiveHost::render() const {
  std::ostringstream out;
  out << "\033[H\033[2J";
  out << "zanvo-host  plan: " << session_.plan().label() << "  data: " << session_.dataFolder() << "\n";
  out << "keys: letters type, 1-9 or Space choose, - = page, Backspace, Esc drops,\n"
         "      Enter commits the letters, Tab switches the plan, Ctrl-C quits\n\n";
  out << "committed: " << committed_ << "\n";
  out << "buffer:    " << composition_.buffer();
  if (!composition_.buffer().empty()) {
    char ms[32];
    std::snprintf(ms, sizeof ms, "   (%.1f ms)", composition_.lastQueryMs());
    out << ms;
  }
  out << "\n\n";
  const auto& candidates = composition_.candidates();
  const size_t first = page_ * kPageSize;
  for (size_t i = first; i < candidates.size() && i < first + kPageSize; ++i) {
    const auto& c = *candidates[i];
    out << " " << (i - first + 1) << ". " << c.panelTable.value_or(c.table) << "  " << c.from.toString();
    if (!c.code.empty()) out << "  " << c.code;
    out << "\n";
  }
  if (candidates.size() > kPageSize) {
    out << " page " << page_ + 1 << "/" << (candidates.size() + kPageSize - 1) / kPageSize << " of "
        << candidates.size() << " candidates\n";
  } else if (!composition_.buffer().empty() && candidates.empty()) {
    out << " (no candidate)\n";
  }
  if (!message_.empty()) out << "\n" << message_;
  return out.str();
}

int runInteractive(EngineSession& session) {
  std::string error;
  auto terminal = RawTerminal::enter(STDIN_FILENO, error);
  if (!terminal) {
    std::fprintf(stderr, "zanvo-host: %s; use --batch to read key strings from it\n", error.c_str());
    return 2;
  }
  InteractiveHost host(session);
  writeAll(host.render());
  try {
    while (host.handle(readKey(STDIN_FILENO))) writeAll(host.render());
  } catch (const std::exception& e) {
    terminal.reset();
    std::fprintf(stderr, "zanvo-host: %s\n", e.what());
    return 1;
  }
  terminal.reset();
  writeAll("\n");
  if (!host.committed().empty()) writeAll("committed: " + host.committed() + "\n");
  return 0;
}

}  // namespace zanvo::host
