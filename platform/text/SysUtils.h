#pragma once
// Exceptions and the text-number conversions of the program.

#include <QChar>
#include <QString>
#include <QStringView>

#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    QString Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A text that is not the number it should be.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A floating-point fault of a computation.
class EMathError : public Exception {
public:
    using Exception::Exception;
};
class EZeroDivide : public EMathError {
public:
    using EMathError::EMathError;
};
class EOverflow : public EMathError {
public:
    using EMathError::EMathError;
};

class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

struct TFormatSettings {
    // The decimal mark that FloatToStr writes; taken from the user's locale.
    QChar DecimalSeparator;
};
extern TFormatSettings FormatSettings;

// Blanks, a sign and decimal digits within the 32-bit range; anything else throws EConvertError.
int StrToInt(const QString& text);

// Blanks around, a sign, digits with '.' or ',' as the decimal mark, an exponent; or two
// such numbers with '/' between them, read as their correctly rounded quotient. The minus may
// be U+2212 as well as '-', no-break spaces (U+00A0, U+202F) count as blanks around, and one
// between a digit and a group of exactly three digits groups them ("1 234,5").
// A value too small for a double reads as zero of its sign, however it is written.
// Anything else, a zero denominator and a value beyond the range of a double give `def`.
double StrToFloatDef(const QString& text, double def);
double StrToFloatDef(std::string_view utf8, double def);

// True when text[at] is a no-break space that groups digits as StrToFloatDef reads them.
bool IsDigitGroupSpace(QStringView text, qsizetype at);

// The general format: the fewest digits that read back to the same double when they are 15
// or fewer, else the value rounded to 15 significant digits, trailing zeros dropped (only the
// few largest doubles are rounded down, to stay in range); FormatSettings' decimal mark;
// exponent form ("1,5E-7", "2E20") when the decimal exponent is below -4 or at least 15.
// Both zeros are "0". StrToFloatDef reads it.
QString FloatToStr(double value);
// The same layout with the fewest digits that read back to the very same double (up to 17),
// for showing a value exactly.
QString FloatToStrExact(double value);
// At most `precision` significant digits, for figures that only need their size, in
// FloatToStr's layout; the exponent form from 10^precision on ("77", "1,2E5", "2,3E-6").
QString FloatToStrF(double value, int precision);
