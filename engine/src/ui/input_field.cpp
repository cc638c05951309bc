/*
 * Holds the text of an input field, filters what goes into it and draws it with a caret. The
 * setters and typing run their text through Filter and then Assign, which stores it and raises
 * onValueChanged if asked to; Backspace only removes text and goes straight to Assign. Focus is
 * kept by the event system: a press requests it, EndEdit gives it up, and onEndEdit is raised from
 * the OnDeselect that follows.
 */
#include "engine/core/time.h"
#include "engine/render/render_pass.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_controls.h"

namespace spire::ui {

namespace {

// Byte length of the UTF-8 sequence starting with `lead`; 0 for a byte that cannot start one.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 would encode
    // values past U+10FFFF, so both count as invalid.
    if ((lead & 0xE0) == 0xC0) return lead >= 0xC2 ? 2 : 0;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return lead <= 0xF4 ? 4 : 0;
    return 0;
}

size_t CodePointCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// Returns only the accepted part of `text`. When appending, `kept` starts out as the current text
// so that the limit and the sign rule see the whole value, and that prefix is cut off at the end.
// With a limit of 5 and "abc" in the field, typing "defg" returns "de".
std::string InputField::Filter(const std::string& text, bool appending) const {
    std::string kept = appending ? m_text : std::string();
    const size_t prefix = kept.size();
    size_t count = CodePointCount(kept);
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = SequenceLength(lead);
        // The length is checked before the continuation bytes are read, so a sequence cut short at
        // the end of the text is never read past its end.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {  // a broken sequence is dropped byte by byte
            ++i;
            continue;
        }
        const std::string_view codePoint(text.data() + i, length);
        i += length;
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) continue;  // control characters
        if (contentType == ContentType::IntegerNumber) {
            const bool digit = lead >= '0' && lead <= '9';
            // A minus is accepted only as the very first character: "-1-2" becomes "-12".
            const bool sign = lead == '-' && kept.empty();
            if (!digit && !sign) continue;
        }
        // A limit of zero or less means no limit. It counts code points, not bytes.
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        kept.append(codePoint);
        ++count;
    }
    return kept.substr(appending ? prefix : 0);
}

void InputField::Assign(std::string text, bool notify) {
    if (text == m_text) return;
    // Stored before the event is raised, so a listener that reads the field gets the new text.
    m_text = std::move(text);
    if (notify) onValueChanged.InvokeAs(Describe("InputField"), m_text);
}

void InputField::SetText(const std::string& text) {
    Assign(Filter(text, false), true);
}
void InputField::SetTextWithoutNotify(const std::string& text) {
    Assign(Filter(text, false), false);
}

std::string InputField::DisplayText() const {
    if (contentType == ContentType::Password) return std::string(CodePointCount(m_text), '*');
    return m_text;
}

void InputField::AppendTyped(const std::string& utf8) {
    std::string added = Filter(utf8, true);
    if (!added.empty()) Assign(m_text + added, true);
}

void InputField::Backspace() {
    if (m_text.empty()) return;
    // Steps back over continuation bytes to remove a whole code point. "aé" is the bytes 61 C3 A9,
    // so `end` moves from 2 to 1 and "a" remains.
    size_t end = m_text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80) --end;
    Assign(m_text.substr(0, end), true);
}

bool InputField::IsFocused() const {
    EventSystem* events = EventSystem::Current();
    return events && events->Focused() == this;
}

void InputField::EndEdit() {
    if (IsFocused()) EventSystem::Current()->SetFocus(nullptr);
}

void InputField::OnPointerDown(Vector2 /*screenPoint*/) {
    if (EventSystem* events = EventSystem::Current()) events->SetFocus(this);
}

void InputField::OnDeselect() {
    onEndEdit.InvokeAs(Describe("InputField"), m_text);
}

void InputField::DrawUi(UiDrawContext& context, const Rect& screenRect) {
    const float k = context.UnitScale();
    const float inset = padding * k;
    const Rect inner{screenRect.x + inset, screenRect.y + inset, screenRect.w - 2 * inset,
                     screenRect.h - 2 * inset};
    if (inner.w <= 0 || inner.h <= 0) return;
    const std::string shown = m_text.empty() ? placeholder : DisplayText();
    const float size = fontSize * k;
    // The placeholder counts as zero width, so the caret stands where the first typed character
    // will go, and a long placeholder does not change the anchor.
    const float width = m_text.empty() ? 0 : MeasureText(shown, size, false).x;

    // Text wider than the field shows its end, where typing happens.
    TextAnchor anchor = alignment;
    if (width > inner.w) {
        // Anchors are numbered in rows of three by column, so this keeps the row and picks the
        // right-hand column: 4 is in row 1 and becomes 5.
        const int row = static_cast<int>(alignment) / 3;
        anchor = static_cast<TextAnchor>(row * 3 + 2);
    }
    auto& commands = context.List().commands;
    commands.push_back(ClipPush{inner});
    if (!shown.empty()) {
        const Color c = (m_text.empty() ? placeholderColor : textColor) * context.tint;
        commands.push_back(DrawText{shown, inner, size, c, anchor, false, false});
    }
    // Caret after the text, blinking twice a second.
    if (IsFocused() && static_cast<int64_t>(Time::TimeSinceStart() * 2) % 2 == 0) {
        const int column = static_cast<int>(anchor) % 3;
        // With inner.x 10, inner.w 100 and a text width of 40, the caret goes to 50, 80 or 110 for
        // the left, centre and right columns. The min below then pulls it back inside the clip, to
        // 108 when k is 1.
        float x = column == 0   ? inner.x + width
                  : column == 1 ? inner.x + (inner.w + width) / 2
                                : inner.x + inner.w;
        x = std::min(x, inner.x + inner.w - k * 2);
        const float top = inner.y + (inner.h - size) / 2;
        commands.push_back(
            DrawRect{{x, top, std::max(2 * k, 1.f), size}, textColor * context.tint});
    }
    commands.push_back(ClipPop{});
}

}  // namespace spire::ui
