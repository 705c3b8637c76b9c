/*
 * Makes and checks join codes: random_code draws code_length characters of code_alphabet from
 * std::random_device; normalized_code upper-cases typed text and returns "" for a wrong length or
 * any character outside the alphabet.
 */
#include "join_code/join_code.h"

#include <cctype>
#include <random>

std::string random_code() {
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, code_alphabet.size() - 1);
  std::string code;
  for (int i = 0; i < code_length; ++i) code += code_alphabet[pick(device)];
  return code;
}

std::string normalized_code(std::string_view text) {
  if (text.size() < shortest_code || text.size() > longest_code) return "";
  std::string code;
  for (const char c : text) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (code_alphabet.find(upper) == code_alphabet.npos) return "";
    code += upper;
  }
  return code;
}
