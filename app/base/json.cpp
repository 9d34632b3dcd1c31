/*
 * Reads typed values out of parsed JSON and writes values back as JSON text. A reading rule takes
 * a Field, decides what an absent or null value means, and then converts the value, gives none, or
 * throws TypeError through failKind. Texts that hold numbers go through parseInteger and
 * parseDecimal, while doubles turned into text by either side go through shortestDecimal. What
 * outlives a call is a table of recent short texts for each thread and one shared empty object.
 */
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace Json {

namespace {

std::string_view trimmed(std::string_view text)
{
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Takes the digits and the power of ten from scientific notation, then places the point itself.
std::string shortestDecimal(double value)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // The shortest digits that read back to the same number, in plain notation from 1e-6
    // up to below 1e21 (100000.0, not 1e+05), in exponent notation outside that range.
    char buffer[64];
    // Scientific form without a precision gives the fewest digits that read back exactly: 1234.5
    // becomes "1.2345e+03", from which the digits "12345" and the exponent 3 are taken.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus after the "e" is stepped over.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    // Zero is excluded because it is also below 1e-6; it takes the plain branch and reads "0.0".
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        // "1.0e-7", "1.5e+21": a fraction part on the mantissa, no padded exponent.
        out += digits.substr(0, 1) + '.' + (digits.size() > 1 ? digits.substr(1) : "0");
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        // 0.00125 has the digits "125" and exponent -3: two zeros go between the point and the
        // digits.
        out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        // Digits before the point. 1234.5 has exponent 3, so four digits, then ".5"; 100000 has
        // the single digit "1" and exponent 5, so five zeros are added, then ".0".
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, whole) + '.' + digits.substr(whole);
        }
    }
    return out;
}

// Whether a decimal text that a double cannot hold is too small (rather than too large):
// the power of ten of its first significant digit, exponent included, is below zero.
bool belowDoubleRange(std::string_view number)
{
    if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
        number.remove_prefix(1);
    }
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        for (char c : digits) {
            // Capped at 1000000000, so an exponent of any length cannot overflow the sum; the sign
            // of the result stays right for texts of ordinary length.
            exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
        }
        exponent = negative ? -exponent : exponent;
    }
    // The power of the first significant digit: "123" gives 2, "0.00012" gives -4. With the
    // exponent added, "1000e-400" comes to 3 - 400 = -397, too small, and "0.001e400" to 397, too
    // large.
    long long power = 0;
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::size_t firstWhole = whole.find_first_not_of('0');
    if (firstWhole != std::string_view::npos) {
        power = static_cast<long long>(whole.size() - firstWhole) - 1;
    } else if (point != std::string_view::npos) {
        const std::string_view fraction = mantissa.substr(point + 1);
        const std::size_t firstFraction = fraction.find_first_not_of('0');
        power = firstFraction == std::string_view::npos
                    ? 0
                    : -static_cast<long long>(firstFraction) - 1;
    }
    return power + exponent < 0;
}

} // namespace

namespace {
// Direct-mapped: a miss replaces one slot, so texts that occur once (reference numbers)
// cannot push out the ones that repeat for long.
struct TextCache
{
    // Tied to the shift in sharedText, which keeps 10 bits of the hash and so yields 0 to 1023.
    // Change the two together.
    static constexpr std::size_t kSlots = 1024;
    struct Slot
    {
        // 0 marks a slot not yet filled. It matches no look-up, since sharedText handles empty
        // texts before it reaches the table.
        std::uint8_t size = 0;
        char bytes[kSharedTextMaxBytes];
        QString text;
    };
    Slot entries[kSlots];
};

// Loads up to 8 bytes, with the rest of the word left zero. The copy avoids an unaligned read and
// never reads past n bytes.
std::uint64_t word(const char *p, std::size_t n)
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, std::min<std::size_t>(n, 8));
    return w;
}
} // namespace

// Finds the slot from the length and the first and last 8 bytes. Texts over 16 bytes that differ
// only in the middle therefore share a slot, and the full byte comparison keeps them apart.
QString sharedText(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > kSharedTextMaxBytes) {
        return toQString(utf8);
    }
    // Per thread: sharing a QString across threads is safe, the table itself is not.
    thread_local std::unique_ptr<TextCache> cache;
    // Allocated at a thread's first short text, so a thread that reads none does not pay for the
    // table.
    if (!cache) {
        cache = std::make_unique<TextCache>();
    }
    const std::size_t n = utf8.size();
    const std::uint64_t first = word(utf8.data(), n);
    // Up to 8 bytes the first word already holds the whole text. From 9 to 15 bytes the two words
    // overlap, which does no harm to a hash.
    const std::uint64_t last = n > 8 ? word(utf8.data() + n - 8, 8) : 0;
    const std::uint64_t h = ((first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^ n) *
                            0x165667B19E3779F9ull;
    TextCache::Slot &slot = cache->entries[h >> 54];
    // The hash only picks the slot; length and bytes decide whether it holds this text. On a
    // mismatch the text, size and bytes are all replaced, since the next look-up relies on them
    // belonging together.
    if (slot.size != n || !sameBytes(slot.bytes, utf8.data(), n)) {
        slot.text = toQString(utf8);
        slot.size = std::uint8_t(n);
        std::memcpy(slot.bytes, utf8.data(), n);
    }
    return slot.text;
}

// A static object, so that rules returning a reference have something lasting to refer to when the
// key is absent.
const Object &emptyObject()
{
    static const Object empty;
    return empty;
}

const Object *nestedObject(Field field)
{
    const Value *v = field.value;
    return (v && v->is_object()) ? &v->get_object() : nullptr;
}

// The result refers into the source object or to the static empty one, so it must not be kept
// longer than the source. objectCopy is the form to keep.
const Object &objectOrEmpty(Field field)
{
    const Value *v = present(field);
    if (!v) {
        return emptyObject();
    }
    if (!v->is_object()) {
        failKind(field.key, "an object");
    }
    return v->get_object();
}

std::optional<qint64> integerIfInteger(Field field)
{
    const Value *v = field.value;
    if (v && v->is_int64()) {
        return v->get_int64();
    }
    // A value built from an unsigned number is held as uint64 even when it is small. Above the
    // qint64 maximum the result is none, not a wrapped negative number.
    if (v && v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max())) {
        return qint64(v->get_uint64());
    }
    return std::nullopt;
}

Object detachedCopy(const Object &object)
{
    // The copy constructor would share the source's memory resource, which may be a
    // parse arena that dies with the reply.
    return Object(object, boost::json::storage_ptr());
}

// Order does not matter. Keys within an object are unique, so equal sizes and a match for each key
// of a leave no extra key in b.
bool equal(const Object &a, const Object &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto &entry : a) {
        const Value *other = b.if_contains(entry.key());
        if (!other || !equal(entry.value(), *other)) {
            return false;
        }
    }
    return true;
}

// Recurses through containers, with array elements compared by position. By Boost's rule for
// scalars an int64 and a uint64 of the same value are equal, but 5 and 5.0 are not.
bool equal(const Value &a, const Value &b)
{
    if (a.is_object() || b.is_object()) {
        return a.is_object() && b.is_object() && equal(a.get_object(), b.get_object());
    }
    if (a.is_array() || b.is_array()) {
        if (!a.is_array() || !b.is_array() || a.get_array().size() != b.get_array().size()) {
            return false;
        }
        const Array &left = a.get_array();
        const Array &right = b.get_array();
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!equal(left[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    // Scalars and texts compare in place.
    return a == b;
}

Object objectCopy(Field field)
{
    return detachedCopy(objectOrEmpty(field));
}

std::string textFormUtf8(const Value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        return {};
    case boost::json::kind::string: {
        const auto &s = value.get_string();
        return std::string(s.data(), s.size());
    }
    case boost::json::kind::int64:
        return std::to_string(value.get_int64());
    case boost::json::kind::uint64:
        return std::to_string(value.get_uint64());
    case boost::json::kind::double_:
        return shortestDecimal(value.get_double());
    case boost::json::kind::bool_:
        return value.get_bool() ? "true" : "false";
    // Serialised by Boost as a whole, so decimals inside keep Boost's notation, unlike a double
    // passed in directly.
    case boost::json::kind::object:
    case boost::json::kind::array:
        return boost::json::serialize(value);
    }
    return {};
}

// Sharing applies to JSON strings only; numbers, booleans and containers are converted afresh on
// each call.
QString textFormOf(const Value &value, TextSharing sharing)
{
    if (value.is_string()) {
        const auto &string = value.get_string();
        const std::string_view text(string.data(), string.size());
        return sharing == TextSharing::shared ? sharedText(text) : toQString(text);
    }
    const std::string text = textFormUtf8(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString textOf(const Object &object, std::string_view key)
{
    const Value *value = find(object, key);
    return value ? textFormOf(*value) : QString();
}

QString decimalText(double value)
{
    return QString::fromStdString(shortestDecimal(value));
}

std::optional<qint64> parseInteger(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this check "+-5" would read as -5, because from_chars accepts the minus left
        // after the plus is removed.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: the error code catches "abc" and overflow such as
    // 9223372036854775808, the end pointer catches trailing characters as in "12a".
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimal(std::string_view text)
{
    text = trimmed(text);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        body.remove_prefix(1);
    }
    // Only plain decimal notation reads: digits, an optional fraction, an optional
    // exponent. from_chars alone would also take "inf", "nan" and hex forms.
    size_t i = 0;
    // Counted on both sides of the point, so "5." and ".5" pass while "." alone does not.
    size_t digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
        ++i;
        ++digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        size_t expDigits = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
            ++i;
            ++expDigits;
        }
        // An "e" has to be followed by a digit: "1e" and "1e+" give none.
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != body.size()) {
        return std::nullopt;
    }
    std::string_view number = text;
    // from_chars takes a leading minus but not a plus. There is a character to look at because at
    // least one digit was counted above.
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: keep the sign and the magnitude's limit.
        const bool negative = number.front() == '-';
        // The error code does not tell the direction, so belowDoubleRange decides it: "1e400"
        // gives infinity, "-1e400" minus infinity, and "-1e-400" gives -0.0.
        value =
            belowDoubleRange(number) ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        return value;
    }
    if (ec != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimal(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseDecimal(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void failKind(std::string_view key, const char *expected)
{
    throw TypeError(QStringLiteral("The value of \"%1\" is not %2.")
                        .arg(toQString(key), QString::fromLatin1(expected)));
}

std::optional<qint64> exactInt(Field field)
{
    const Value *v = present(field);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_int64()) {
        return v->get_int64();
    }
    if (v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max())) {
        return qint64(v->get_uint64());
    }
    // Doubles end here too, even 5.0, as do integers beyond qint64. failKind does not return, so
    // no value is needed after it.
    failKind(field.key, "an integer");
}

std::optional<QString> exactText(Field field, TextSharing sharing)
{
    const Value *v = present(field);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        failKind(field.key, "a text");
    }
    return textFormOf(*v, sharing);
}

// Accepts any kind, where exactText fails on all but strings: the number 7 gives "7" here.
std::optional<QString> textForm(Field field, TextSharing sharing)
{
    const Value *v = present(field);
    if (!v) {
        return std::nullopt;
    }
    return textFormOf(*v, sharing);
}

std::optional<qint64> parsedInt(Field field)
{
    const Value *v = present(field);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_int64()) {
        return v->get_int64();
    }
    if (v->is_string()) {
        const auto &s = v->get_string();
        return parseInteger(std::string_view(s.data(), s.size()));
    }
    if (v->is_double() || v->is_bool() || v->is_object() || v->is_array()) {
        return std::nullopt;
    }
    // Only uint64 is left at this point. Going through its text lets parseInteger refuse a value
    // beyond qint64.
    return parseInteger(textFormUtf8(*v));
}

std::optional<double> parsedDecimal(Field field)
{
    const Value *v = present(field);
    if (!v) {
        return std::nullopt;
    }
    switch (v->kind()) {
    case boost::json::kind::double_:
        return v->get_double();
    case boost::json::kind::int64:
        // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold each of them.
        return double(v->get_int64());
    case boost::json::kind::uint64:
        return double(v->get_uint64());
    case boost::json::kind::string: {
        const auto &s = v->get_string();
        return parseDecimal(std::string_view(s.data(), s.size()));
    }
    default:
        return std::nullopt;
    }
}

// Strict: the number 1 and the text "true" give false, as do null and an absent key.
bool trueOnly(Field field)
{
    const Value *v = field.value;
    return v && v->is_bool() && v->get_bool();
}

// Gives false for a JSON false alone. Absent, null, 0 and the text "false" all give true.
bool falseOnly(Field field)
{
    const Value *v = field.value;
    return !(v && v->is_bool() && !v->get_bool());
}

// Reads field.value instead of calling present(), because the two empty cases differ: an absent
// key gives true, a null gives false.
bool presentFlag(Field field)
{
    const Value *v = field.value;
    if (!v) {
        return true;
    }
    return v->is_bool() && v->get_bool();
}

QStringList textFormList(Field field)
{
    QStringList out;
    const Value *v = present(field);
    if (!v) {
        return out;
    }
    if (!v->is_array()) {
        failKind(field.key, "an array");
    }
    const Array &array = v->get_array();
    out.reserve(qsizetype(array.size()));
    // A null element becomes an empty text and is not skipped, so positions match those in the
    // array.
    for (const Value &element : array) {
        out.append(textFormOf(element));
    }
    return out;
}

// The text must be one complete JSON value; anything but blanks after it is an error as well. The
// error code overload is used so that callers see FormatError, not Boost's own exception.
Value parse(std::string_view text)
{
    boost::system::error_code ec;
    Value value = boost::json::parse(text, ec);
    if (ec) {
        throw FormatError(
            QStringLiteral("FormatException: %1").arg(QString::fromStdString(ec.message())));
    }
    return value;
}

namespace {
// Like boost::json::serialize, but a decimal is written in its shortest plain form with a
// fraction part (12.0, not 1.2E1), so whole numbers and decimals stay apart on the wire.
void write(std::string &out, const Value &value)
{
    switch (value.kind()) {
    case boost::json::kind::object: {
        out += '{';
        bool first = true;
        // Containers are walked here and not handed to Boost, so that a decimal at any depth
        // reaches the double case below.
        for (const auto &entry : value.get_object()) {
            if (!first) {
                out += ',';
            }
            first = false;
            // Serialised as a JSON string, which adds the quotes and escapes the key.
            out += boost::json::serialize(boost::json::string_view(entry.key()));
            out += ':';
            write(out, entry.value());
        }
        out += '}';
        break;
    }
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const Value &element : value.get_array()) {
            if (!first) {
                out += ',';
            }
            first = false;
            write(out, element);
        }
        out += ']';
        break;
    }
    case boost::json::kind::double_: {
        const double d = value.get_double();
        // JSON has no notation for NaN or infinity, which shortestDecimal would write as bare
        // words, so they become null.
        out += std::isfinite(d) ? shortestDecimal(d) : std::string("null");
        break;
    }
    default:
        out += boost::json::serialize(value);
    }
}
} // namespace

std::string serialize(const Value &value)
{
    std::string out;
    write(out, value);
    return out;
}

QByteArray serializeBytes(const Value &value)
{
    // Qualified because argument-dependent lookup also finds Boost's serialize for this type,
    // which would make the plain call ambiguous.
    const std::string text = Json::serialize(value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace Json
