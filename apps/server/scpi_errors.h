#pragma once
// The error and event queue's codes: the standard ones a client library
// knows by number, and this instrument's own (positive numbers).

#include <cstdint>
#include <string>
#include <string_view>

namespace scpi {

enum class Error : uint8_t {
    Command,
    Syntax,
    DataType,
    ParameterNotAllowed,
    MissingParameter,
    UndefinedHeader,
    SuffixOutOfRange,
    InvalidSuffix,
    CommandProtected,
    System,
    DataOutOfRange,
    IllegalParameterValue,
    QueueOverflow,
    InputBufferOverrun,
    QueryInterrupted,
    QueryUnterminated,
    NoUnit,
    UnitUnplugged,
    TransferFailed,
    NoTrigger,
    MeasurementInvalid,
    SetupRejected,
    NoData,
};

// The bit of the standard event status register an error sets.
enum EventBit : uint8_t {
    kOperationComplete = 0x01,
    kQueryError = 0x04,
    kDeviceError = 0x08,
    kExecutionError = 0x10,
    kCommandError = 0x20,
    kPowerOn = 0x80,
};

struct ErrorRow {
    Error error;
    int code;
    std::string_view text;
    EventBit bit;
};

inline constexpr ErrorRow kErrors[] = {
    {Error::Command, -100, "Command error", kCommandError},
    {Error::Syntax, -102, "Syntax error", kCommandError},
    {Error::DataType, -104, "Data type error", kCommandError},
    {Error::ParameterNotAllowed, -108, "Parameter not allowed", kCommandError},
    {Error::MissingParameter, -109, "Missing parameter", kCommandError},
    {Error::UndefinedHeader, -113, "Undefined header", kCommandError},
    {Error::SuffixOutOfRange, -114, "Header suffix out of range", kCommandError},
    {Error::InvalidSuffix, -131, "Invalid suffix", kCommandError},
    {Error::CommandProtected, -203, "Command protected", kExecutionError},
    {Error::DataOutOfRange, -222, "Data out of range", kExecutionError},
    {Error::IllegalParameterValue, -224, "Illegal parameter value", kExecutionError},
    {Error::System, -310, "System error", kDeviceError},
    {Error::QueueOverflow, -350, "Queue overflow", kDeviceError},
    {Error::InputBufferOverrun, -363, "Input buffer overrun", kDeviceError},
    {Error::QueryInterrupted, -410, "Query INTERRUPTED", kQueryError},
    {Error::QueryUnterminated, -420, "Query UNTERMINATED", kQueryError},
    {Error::NoUnit, 201, "No unit", kDeviceError},
    {Error::UnitUnplugged, 202, "Unit unplugged", kDeviceError},
    {Error::TransferFailed, 203, "Transfer failed", kDeviceError},
    {Error::NoTrigger, 204, "No trigger", kDeviceError},
    {Error::MeasurementInvalid, 205, "Measurement not valid", kDeviceError},
    {Error::SetupRejected, 206, "Setup rejected", kDeviceError},
    {Error::NoData, 207, "No waveform data", kDeviceError},
};

constexpr const ErrorRow &errorRow(Error error) {
    for (const ErrorRow &row : kErrors) {
        if (row.error == error) return row;
    }
    return kErrors[0];
}

// One entry of the queue: the code and its text, with what went wrong after
// a semicolon where there is more to say ("-222,"Data out of range;...").
struct QueuedError {
    Error error;
    std::string detail;
};

// As SYSTem:ERRor? answers it: -222,"Data out of range;CHANnel1:SCALe 100 V ..."
// (quotes in the text doubled).
inline std::string formatted(const QueuedError &error) {
    const ErrorRow &row = errorRow(error.error);
    std::string text(row.text);
    if (!error.detail.empty()) text += ";" + error.detail;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return std::to_string(row.code) + "," + quoted + "\"";
}

}  // namespace scpi
