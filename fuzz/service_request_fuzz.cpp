// The game service's request frame. On any text, the query splitter, the percent decoder and the
// parameter-list parser refuse with a reason or give what they promise: the expected number of
// values, none with a control character or invalid UTF-8, numbers in range, and a list the
// client's encoder writes back into the same values. On any arguments, what the client's encoder
// sends (a request address) reads back, the way the service reads it, into exactly those
// arguments, up to the client's double escape of space ! " # $ that it shares with a literal
// "%20".."%24" (the service takes both as the character), or is refused for a control character
// or invalid UTF-8. The service and the client share no code; this target links both.
#include <limits>

#include "fuzz_support.h"
#include "gameservice/request.h"
#include "service/service_request.h"

namespace {

using spire::fuzz::InputReader;
using spire::fuzz::Require;
namespace gs = spire::gameservice;
namespace cl = spire::service_request;

constexpr size_t kMaxArgs = 4;

std::string ClientList(const std::vector<std::string>& a) {
    switch (a.size()) {
        case 0:
            return cl::ParameterList({});
        case 1:
            return cl::ParameterList({a[0]});
        case 2:
            return cl::ParameterList({a[0], a[1]});
        case 3:
            return cl::ParameterList({a[0], a[1], a[2]});
        default:
            return cl::ParameterList({a[0], a[1], a[2], a[3]});
    }
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// Any text through every reader of the service.
void ReadText(InputReader& in, std::string_view text) {
    std::vector<gs::ParamKind> kinds;
    const size_t n = in.Below(kMaxArgs + 1);
    for (size_t i = 0; i < n; ++i) kinds.push_back(static_cast<gs::ParamKind>(in.Below(3)));

    const gs::ParsedParams parsed = gs::ParseParameterList(text, kinds);
    if (parsed.Ok()) {
        Require(parsed.values.size() == kinds.size(), "a parameter list of another arity");
        for (size_t i = 0; i < kinds.size(); ++i) {
            const std::string& v = parsed.values[i];
            Require(!HasControl(v), "a parameter with a control character");
            if (kinds[i] == gs::ParamKind::Int32)
                Require(gs::ParseWhole(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max())
                            .has_value(),
                        "an int32 parameter that is not one");
        }
        // What the client's encoder writes of these values reads back the same.
        const gs::ParsedParams again = gs::ParseParameterList(ClientList(parsed.values), kinds);
        Require(again.Ok() && again.values == parsed.values,
                "a parameter list that does not survive the client's encoder");
    } else {
        Require(parsed.values.empty(), "a refused parameter list with values");
    }

    if (const auto whole = gs::ParseWhole(text, std::numeric_limits<int64_t>::min(),
                                          std::numeric_limits<int64_t>::max())) {
        Require(gs::ParseWhole(std::to_string(*whole), std::numeric_limits<int64_t>::min(),
                               std::numeric_limits<int64_t>::max()) == whole,
                "a whole number that does not read back");
    }
    if (const auto decoded = gs::PercentDecode(text))
        Require(decoded->size() <= text.size(), "percent decoding that grows the text");
    std::string reason;
    if (!gs::ParseQuery(text, reason)) Require(!reason.empty(), "a refused query without a reason");
    (void)gs::UndoDoubleEscape(text);
}

// Arguments through the client's encoder, read back the way the service reads a request.
void RoundTrip(InputReader& in) {
    const std::string password = in.Text(64);
    std::vector<std::string> args(in.Below(kMaxArgs + 1));
    for (auto& a : args) a = in.Text(64);
    const int32_t small = static_cast<int32_t>(in.U32());
    const int64_t high = static_cast<int64_t>(in.U32()) << in.Below(33);
    const int64_t large = high | in.Byte();

    const std::string address = "http://127.0.0.1:8080/";
    const std::string url =
        cl::RequestURL(address, "spire", password, "LoginToGame", ClientList(args));
    for (const char c : url.substr(address.size())) {
        const auto u = static_cast<unsigned char>(c);
        Require(u > 0x20 && u < 0x7F &&
                    std::string_view("\"<>[]{}|\\^`").find(c) == std::string_view::npos,
                "the request address carries a byte an address may not hold raw");
    }
    const size_t question = url.find('?');
    Require(question != std::string::npos, "no query in the request address");
    std::string reason;
    const auto pairs = gs::ParseQuery(std::string_view(url).substr(question + 1), reason);
    Require(pairs && pairs->size() == 4, "the service cannot split the client's query: " + reason);
    Require(gs::UndoDoubleEscape(pairs->at("Password")) == gs::UndoDoubleEscape(password),
            "the password reads back changed");

    std::vector<std::string> expected;
    bool refusable = false;
    for (const auto& a : args) {
        expected.push_back(gs::UndoDoubleEscape(a));
        refusable = refusable || HasControl(expected.back());
    }
    const std::vector<gs::ParamKind> kinds(args.size(), gs::ParamKind::Text);
    const gs::ParsedParams parsed =
        gs::ParseParameterList(gs::UndoDoubleEscape(pairs->at("parametreler")), kinds);
    if (parsed.Ok())
        Require(parsed.values == expected, "the arguments read back changed");
    else
        Require(refusable || parsed.error.find("UTF-8") != std::string::npos,
                "arguments refused for no reason they hold: " + parsed.error);

    // Whole numbers as the client writes them.
    const auto numbers = gs::ParseParameterList(cl::ParameterList({small, large}),
                                                {gs::ParamKind::Int32, gs::ParamKind::Int64});
    Require(numbers.Ok() && gs::ParseWhole(numbers.values[0], small, small) &&
                gs::ParseWhole(numbers.values[1], large, large),
            "numbers from the client's encoder read back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    InputReader in({data, size});
    if (in.Flag()) {
        RoundTrip(in);
    } else {
        // After the mode: the count and the kinds of the parameters, then the text.
        const size_t skip = std::min<size_t>(size, 2 + kMaxArgs);
        InputReader choices({data + 1, skip - 1});
        ReadText(choices,
                 std::string_view(reinterpret_cast<const char*>(data) + skip, size - skip));
    }
    return 0;
}
