/*
 * Console output for a demo, serialized by one process-wide mutex, plus questions read from
 * standard input. choose repeats ask until the trimmed, lowercased answer matches a choice's key
 * or word, and lists the accepted answers after each miss. Once input ends, ask and choose return
 * nullopt at once. shownScreen turns the platform's rendered screen into printable text.
 */
#include "tools/demo/Console.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <mutex>
#include <sstream>

#include "qor/platform/ui/ScreenText.h"

namespace demo {

namespace {

std::mutex& outputMutex() {
  static std::mutex mutex;
  return mutex;
}

// For keys "y", "n" and "" with words "yes" and "no", this gives "y (yes), n (no) or an empty
// line".
std::string accepted(const std::vector<Choice>& choices) {
  std::string text;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
    const Choice& c = choices[i];
    text += c.key.empty() ? "an empty line" : c.key;
    if (!c.word.empty()) text += " (" + c.word + ")";
  }
  return text;
}

}  // namespace

std::string shownScreen() {
  const std::string rendered = platform::renderScreen();
  std::string text;
  text.reserve(rendered.size());
  for (size_t i = 0; i < rendered.size(); ++i) {
    // A backslash that is the last character has no pair and is copied as it is.
    if (rendered[i] == '\\' && i + 1 < rendered.size()) {
      // An escape inside a label's quotes: a line break becomes one, any other stays as written.
      if (rendered[i + 1] == 'n') {
        // The space after the break indents the continued label text.
        text += "\n ";
      } else {
        text += rendered.substr(i, 2);
      }
      ++i;
    } else {
      text += rendered[i];
    }
  }
  return text;
}

// Trims spaces, tabs, CR and LF at both ends and lowercases. An all-blank answer becomes empty,
// which matches a choice whose key is empty.
std::string normalized(const std::string& answer) {
  const auto first = answer.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  std::string text = answer.substr(first, answer.find_last_not_of(" \t\r\n") - first + 1);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// ASCII digits only; empty text or a sign gives false.
bool isDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

void Console::line(const std::string& text) {
  std::lock_guard lock(outputMutex());
  std::cout << text << std::endl;
}

void Console::step(const std::string& title) { line("\n== " + title); }

// Builds the whole block first, so the lock is held once and lines from other threads cannot
// interleave. Empty text prints nothing.
void Console::block(const std::string& text) {
  std::ostringstream out;
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);) out << "    | " << each << "\n";
  std::lock_guard lock(outputMutex());
  std::cout << out.str() << std::flush;
}

std::optional<std::string> Console::ask(const std::string& question) {
  if (inputEnded()) return std::nullopt;
  {
    std::lock_guard lock(outputMutex());
    // The lock is released before getline blocks, so other threads can print while the question
    // waits.
    std::cout << question << " " << std::flush;
  }
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    // The question's line is still open.
    line("\n  input ended");
    return std::nullopt;
  }
  return answer;
}

std::optional<std::string> Console::choose(const std::string& question, const std::vector<Choice>& choices) {
  for (;;) {
    const auto answer = ask(question);
    if (!answer) return std::nullopt;
    const std::string text = normalized(*answer);
    for (const Choice& c : choices) {
      // Keys are compared as given, so a key with capitals never matches the lowercased answer,
      // although a word can still match it.
      if (text == c.key || (!c.word.empty() && text == c.word)) return c.key;
    }
    line("  please answer " + accepted(choices));
  }
}

// The stream stays failed once it has ended, so every later question answers at once.
bool Console::inputEnded() { return !std::cin; }

// Both ends must be terminals; piped input or redirected output gives false.
bool Console::isInteractive() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

}  // namespace demo
