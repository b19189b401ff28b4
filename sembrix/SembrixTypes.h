#pragma once
// The compatibility types of Sembrix's exported interface, in place of the class library
// the interface was first written against:
//
//   CString  a text value (UTF-8 bytes) with the few operations the library uses. It is
//            a plain value over std::string, defined entirely in this header, so it passes
//            by value across the library boundary and the host sees the same class.
//            Indexes and counts are ints as in the original interface; out-of-range
//            arguments are clamped (or give '\0' / -1), never undefined behaviour.
//   HWND     a window handle: a post target for the host's messages and, for a video
//            window, its pictures (common/platform/PostTarget.h). Null is "no window".

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/platform/PostTarget.h"

using HWND = platform::PostTarget*;

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text != nullptr ? text : "") {}  // NOLINT: implicit
    CString(const char* text, int length)
        : m_text(text != nullptr ? std::string(text, static_cast<size_t>(std::max(length, 0)))
                                 : std::string()) {}
    CString(std::string text) : m_text(std::move(text)) {}  // NOLINT: implicit
    CString(std::string_view text) : m_text(text) {}        // NOLINT: implicit
    explicit CString(char c, int count = 1) : m_text(static_cast<size_t>(std::max(count, 0)), c) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT: implicit, as LPCTSTR
    const std::string& Str() const { return m_text; }

    // '\0' outside the text.
    char GetAt(int index) const {
        return index >= 0 && index < GetLength() ? m_text[static_cast<size_t>(index)] : '\0';
    }
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char c) {
        if (index >= 0 && index < GetLength()) m_text[static_cast<size_t>(index)] = c;
    }

    CString& operator=(const char* text) {
        m_text = text != nullptr ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const char* text) {
        if (text != nullptr) m_text += text;
        return *this;
    }
    CString& operator+=(char c) {
        m_text += c;
        return *this;
    }

    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }
    friend CString operator+(CString a, char b) { return a += b; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) {
        return a.m_text == (b != nullptr ? b : "");
    }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

    // <0, 0, >0 as strcmp; CompareNoCase folds ASCII letters only.
    int Compare(const char* other) const { return m_text.compare(other != nullptr ? other : ""); }
    int CompareNoCase(const char* other) const {
        const std::string_view b(other != nullptr ? other : "");
        const size_t n = std::min(m_text.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const int ca = Lower(m_text[i]);
            const int cb = Lower(b[i]);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        return m_text.size() == b.size() ? 0 : (m_text.size() < b.size() ? -1 : 1);
    }

    // Index of the first match at or after `start`, or -1.
    int Find(char c, int start = 0) const { return Index(m_text.find(c, Start(start))); }
    int Find(const char* text, int start = 0) const {
        if (text == nullptr) return -1;
        return Index(m_text.find(text, Start(start)));
    }
    int ReverseFind(char c) const { return Index(m_text.rfind(c)); }

    CString Left(int count) const { return CString(m_text.substr(0, Clamp(count))); }
    CString Right(int count) const {
        const size_t n = Clamp(count);
        return CString(m_text.substr(m_text.size() - n));
    }
    CString Mid(int first) const { return CString(m_text.substr(Clamp(first))); }
    CString Mid(int first, int count) const {
        const size_t from = Clamp(first);
        return CString(m_text.substr(from, std::min(Clamp(count), m_text.size() - from)));
    }

    CString& MakeLower() {
        for (char& c : m_text) c = static_cast<char>(Lower(c));
        return *this;
    }
    CString& MakeUpper() {
        for (char& c : m_text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return *this;
    }

    // Replaces every occurrence, left to right, without rescanning replaced text; returns
    // the number of replacements.
    int Replace(char from, char to) {
        int n = 0;
        for (char& c : m_text) {
            if (c == from) {
                c = to;
                ++n;
            }
        }
        return n;
    }
    int Replace(const char* from, const char* to) {
        if (from == nullptr || *from == '\0') return 0;
        const std::string_view f(from);
        const std::string_view t(to != nullptr ? to : "");
        std::string out;
        int n = 0;
        size_t pos = 0;
        for (size_t hit; (hit = m_text.find(f, pos)) != std::string::npos; pos = hit + f.size()) {
            out.append(m_text, pos, hit - pos).append(t);
            ++n;
        }
        if (n == 0) return 0;
        out.append(m_text, pos, std::string::npos);
        m_text = std::move(out);
        return n;
    }

    CString& TrimRight(char c) {
        while (!m_text.empty() && m_text.back() == c) m_text.pop_back();
        return *this;
    }
    CString& TrimRight() {
        while (!m_text.empty() && IsSpace(m_text.back())) m_text.pop_back();
        return *this;
    }
    CString& TrimLeft() {
        size_t i = 0;
        while (i < m_text.size() && IsSpace(m_text[i])) ++i;
        m_text.erase(0, i);
        return *this;
    }

    // printf-style. Never pass outside text as the format: use "%s".
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0))) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n < 0) {
            m_text.clear();
            return;
        }
        std::string out(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
        m_text = std::move(out);
    }

private:
    static int Lower(char c) {
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
    }
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    size_t Clamp(int n) const {
        return std::min(static_cast<size_t>(std::max(n, 0)), m_text.size());
    }
    size_t Start(int start) const { return static_cast<size_t>(std::max(start, 0)); }
    static int Index(size_t pos) { return pos == std::string::npos ? -1 : static_cast<int>(pos); }

    std::string m_text;
};
