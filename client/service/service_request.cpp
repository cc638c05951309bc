#include "service/service_request.h"

namespace spire::service_request {
namespace {

// The escapes in the order the encoding applies them. Because "%" comes sixth, the escapes of
// the first five are escaped again; the later escapes hold only '%', digits and A-F, which no
// later step touches, so one pass with the combined result per character is the same.
const char* EscapeOf(unsigned char c) {
    switch (c) {
        case ' ':
            return "%2520";
        case '!':
            return "%2521";
        case '"':
            return "%2522";
        case '#':
            return "%2523";
        case '$':
            return "%2524";
        case '%':
            return "%25";
        case '&':
            return "%26";
        case '\'':
            return "%27";
        case '(':
            return "%28";
        case ')':
            return "%29";
        case '*':
            return "%2A";
        case '+':
            return "%2B";
        case ',':
            return "%2C";
        case '-':
            return "%2D";
        case '.':
            return "%2E";
        case '/':
            return "%2F";
        case ':':
            return "%3A";
        case ';':
            return "%3B";
        case '<':
            return "%3C";
        case '=':
            return "%3D";
        case '>':
            return "%3E";
        case '?':
            return "%3F";
        case '@':
            return "%40";
        default:
            return nullptr;
    }
}

// Bytes that URLFixer leaves as they are but an address may not carry raw (controls, non-ASCII,
// brackets, braces, ...) get the standard %XX escape, which the service's one decoding of the
// query turns back into the same byte.
void AppendWireSafe(std::string& out, std::string_view fixed) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : fixed) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '~' || c == '%';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

}  // namespace

std::string ParameterList(std::span<const Arg> args) {
    if (args.size() == 0) return "''";
    std::string list;
    bool first = true;
    for (const Arg& arg : args) {
        list += first ? "'" : "','";
        first = false;
        for (char c : arg.Text()) {
            list += c;
            if (c == '\'') list += '\'';
        }
    }
    list += '\'';
    return list;
}

std::string URLFixer(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 2);
    for (char c : data) {
        if (const char* escape = EscapeOf(static_cast<unsigned char>(c)))
            out += escape;
        else
            out += c;
    }
    return out;
}

std::string RequestURL(std::string_view address, std::string_view userName,
                       std::string_view password, std::string_view procedure,
                       std::string_view parameters) {
    std::string url;
    url.reserve(address.size() + userName.size() + procedure.size() + parameters.size() * 2 + 64);
    url += address;
    url += "Service_GET?UserName=";
    url += userName;
    url += "&Password=";
    AppendWireSafe(url, URLFixer(password));
    url += "&name=";
    url += procedure;
    url += "&parametreler=";
    AppendWireSafe(url, URLFixer(parameters));
    return url;
}

}  // namespace spire::service_request
