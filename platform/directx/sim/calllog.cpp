// The simulated backend's call log: every call the program makes, as JSON lines.
#include "platform/directx/common/results.h"
#include "platform/directx/sim/state.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QString>

namespace sim {

namespace detail {

namespace {
// The arguments are turned into compact JSON text at once, so an entry keeps them as they were at
// the time of the call.
void Append(const std::string &driver, const std::string &call, const QJsonObject &args,
            HRESULT result) {
    State().callLog.push_back(
        {driver, call, QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString(), result});
}
} // namespace

// Without a driver the entry gets an empty driver text.
void Log(const Driver *driver, const char *call, const QJsonObject &args, HRESULT result) {
    Append(driver ? driver->description : std::string(), call, args, result);
}

void LogTraced(const std::string &driver, const dx::TracedCall &call) {
    QJsonObject args;
    for (const dx::TracedArg &a : call.args) {
        const QString name = QString::fromStdString(a.name);
        // A traced argument is either a number or a text. QJsonValue has no unsigned 64-bit form,
        // hence the cast to qint64.
        if (const auto *n = std::get_if<std::uint64_t>(&a.value))
            args[name] = static_cast<qint64>(*n);
        else
            args[name] = QString::fromStdString(std::get<std::string>(a.value));
    }
    Append(driver, call.method, args, call.result);
}

} // namespace detail

namespace {
QString Text(const std::string &s) {
    // Descriptions may hold any bytes but zero; those that are not UTF-8 come out as replacement
    // characters.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
const std::vector<Call> &Log() {
    return detail::State().callLog;
}
} // namespace

// This is the live log, not a copy: further calls add to it and ClearCallLog empties it.
const std::vector<Call> &CallLog() {
    return Log();
}
void ClearCallLog() {
    detail::State().callLog.clear();
}

std::string CallLogJsonLines() {
    std::string out;
    for (size_t i = 0; i < Log().size(); ++i) {
        const Call &c = Log()[i];
        // The sequence number is the position in the log plus one, so it starts again at 1 after
        // ClearCallLog. The stored arguments are parsed back to nest as an object instead of a
        // quoted string. Release and AddRef return a count, written as a plain number; the other
        // results are written as hex text.
        QJsonObject o{{"seq", static_cast<int>(i + 1)},
                      {"driver", Text(c.driver)},
                      {"call", QString::fromStdString(c.call)},
                      {"args", QJsonDocument::fromJson(QByteArray::fromStdString(c.args)).object()},
                      {"result", c.call == "Release" || c.call == "AddRef"
                                     ? QJsonValue(static_cast<int>(c.result))
                                     : QJsonValue(QString::fromStdString(
                                           dx::Hex(static_cast<DWORD>(c.result))))}};
        out += QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
        out += '\n';
    }
    return out;
}

bool WriteCallLog(const std::string &path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const std::string text = CallLogJsonLines();
    // QFile buffers: a full disk shows only when the buffer goes out.
    const auto size = static_cast<qint64>(text.size());
    // A short write counts as failure, and then the flush is not tried.
    return file.write(text.data(), size) == size && file.flush();
}

} // namespace sim
