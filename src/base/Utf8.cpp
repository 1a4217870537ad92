#include "base/Utf8.h"

namespace velvo::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Appends one code point in the platform's wide form.
void appendWide(std::wstring& out, char32_t cp) {
  // U+1F3B5 less 0x10000 is 0xF3B5: the upper ten bits, 0x3C, give D83C and the lower ten, 0x3B5,
  // give DFB5.
  if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

// Expects at most 0x10FFFF and no surrogate. U+20AC, for example, takes the three-byte branch and
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring decodeUtf8(const std::string& text) {
  std::wstring out;
  // Enough for the whole result: a sequence never gives more wide characters than it has bytes, as
  // even four bytes become at most two.
  out.reserve(text.size());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte;
    // the narrow ranges exclude overlong forms, surrogates and values
    // beyond U+10FFFF.
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t cp = 0;
    // C0 and C1 could only begin overlong forms, and F5 upward only values past U+10FFFF; they end
    // in the last branch, as does a continuation byte without a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      appendWide(out, kReplacement);
      ++i;
      continue;
    }
    std::size_t consumed = 1;
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      if (i + consumed >= size) {
        valid = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + consumed]);
      const bool inRange = k == 1 ? (next >= low && next <= high) : isContinuation(next);
      if (!inRange) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
      ++consumed;
    }
    appendWide(out, valid ? cp : kReplacement);
    // A byte that broke the sequence is not counted in `consumed`, so it is read again as a lead:
    // E2 82 41 gives one U+FFFD and then "A".
    i += consumed;
  }
  return out;
}

std::string encodeUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    auto cp = static_cast<char32_t>(text[i]);
    if (sizeof(wchar_t) == 2) {
      cp &= 0xFFFF;
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size) {
        const auto second = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
        if (second >= 0xDC00 && second <= 0xDFFF) {
          // D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5. The extra step of `i` keeps the
          // second half from being read again as an unpaired one.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
          ++i;
        }
      }
    }
    // A joined pair is at least 0x10000 by now, so a value still in the surrogate range had no
    // partner.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    appendUtf8(out, cp);
  }
  return out;
}

std::string repairUtf8(const std::string& text) {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Decoding and encoding again is lossless for valid text (a surrogate
  // pair on 16-bit wchar_t included) and mends the rest.
  return ascii ? text : encodeUtf8(decodeUtf8(text));
}

}  // namespace velvo::base
