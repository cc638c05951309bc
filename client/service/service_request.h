#pragma once
// The request frame of the game service: the parameter list of SQL string literals, the
// client's own percent-encoding and the request address.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace spire::service_request {

// One argument as it goes into the parameter list: a text as given, a whole number as its
// decimal text.
class Arg {
  public:
    Arg(std::string_view text) : m_text(text) {}    // NOLINT: implicit, reads like the call
    Arg(const std::string& text) : m_text(text) {}  // NOLINT
    Arg(const char* text) : m_text(text) {}         // NOLINT
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Arg(T number)
        : m_text(std::to_string(number)) {}  // NOLINT
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

// "'a1','a2',…" with every single quote inside an argument doubled; "''" without arguments.
std::string ParameterList(std::span<const Arg> args);
inline std::string ParameterList(std::initializer_list<Arg> args) {
    return ParameterList(std::span<const Arg>(args.begin(), args.size()));
}

// The client's percent-encoding: space ! " # $ go out escaped twice (a space is "%2520"), then
// % & ' ( ) * + , - . / : ; < = > ? @ once each; everything else unchanged.
std::string URLFixer(std::string_view data);

// address + "Service_GET?UserName=" + user + "&Password=" + URLFixer(password) + "&name=" +
// procedure + "&parametreler=" + URLFixer(parameters). Bytes that URLFixer leaves alone but an
// address cannot carry raw (controls, non-ASCII, "[]{}|\\^`") also get a plain %XX escape.
std::string RequestURL(std::string_view address, std::string_view userName,
                       std::string_view password, std::string_view procedure,
                       std::string_view parameters);

}  // namespace spire::service_request
