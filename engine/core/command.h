#pragma once
// One undo or redo record: what the shape with session reference Ref must do
// to restore an earlier state.
#include <cstdint>
#include <string>

namespace orlenza {

enum TdtpCommandType : uint8_t {
    cmdSetProp,
    cmdShapeDelete,
    cmdShapeInsert,
    cmdEffectDelete,
    cmdEffectInsert,
    cmdEffectSetProp,
    // Two effects of a list exchanged (Prop and Value: their indexes); the
    // commands live only in the session, never in files.
    cmdEffectExchange,
    // Two children of a shape exchanged (Prop and Value: their indexes);
    // session only, like the effect exchange.
    cmdShapeExchange,
    // Pages moved, deleted and inserted, performed by the document itself
    // (Ref 0). Move: Prop and Value the page's index now and where it goes.
    // Delete: Value the index. Insert: Prop the index, Value the session
    // references of the page's subtree, Stream the page's binary form.
    // Session only, like the exchanges.
    cmdPageMove,
    cmdPageDelete,
    cmdPageInsert,
};

class TdtpCommand {
public:
    TdtpCommand() = default;
    TdtpCommand(TdtpCommandType cmd, int ref) : FCommand(cmd), FRef(ref) {}
    TdtpCommand(TdtpCommandType cmd, int ref, std::string prop, std::string value)
        : FCommand(cmd), FRef(ref), FProp(std::move(prop)), FValue(std::move(value)) {}
    TdtpCommand(TdtpCommandType cmd, int ref, std::string prop, std::string value, std::string stream)
        : FCommand(cmd), FRef(ref), FProp(std::move(prop)), FStream(std::move(stream)),
          FValue(std::move(value)) {}

    TdtpCommandType Command() const { return FCommand; }
    int Ref() const { return FRef; }
    bool IncludePrev() const { return FIncludePrev; }
    void SetIncludePrev(bool v) { FIncludePrev = v; }
    const std::string& Prop() const { return FProp; }
    const std::string& Value() const { return FValue; }
    // Binary payload (shape insertion): the bytes of the stream.
    const std::string& Stream() const { return FStream; }
    bool HasStream() const { return !FStream.empty(); }
    // Length of Prop + length of Value + 4 + stream bytes.
    int64_t Size() const { return int64_t(FProp.size() + FValue.size() + 4 + FStream.size()); }

private:
    TdtpCommandType FCommand = cmdSetProp;
    int FRef = 0;
    bool FIncludePrev = false;
    std::string FProp;
    std::string FStream;
    std::string FValue;
};

} // namespace orlenza
