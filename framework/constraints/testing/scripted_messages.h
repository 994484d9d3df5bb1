// Test support of the constraint actions: a message creator whose messages
// record what they were asked to show and answer as the test scripted.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/cst_message.h"
#include "framework/constraints/cst_message_creator.h"

namespace qztest {

// One entry is logged per showing, not per message made: a message that is created but never shown
// leaves no trace. Fields the call does not receive keep the values of the message's base entry.
struct ShownMessage {
    // "warning", "confirm", "selection" or "show".
    std::string how;
    // The warning's name, or the action kind's message name.
    std::string name;
    // Stays -1 for messages made by CreateWarning; CreateForAction stores the action's kind.
    LONG kind = -1;
    std::string feature;
    std::string option;
    std::vector<Qzpf::CstRecord> records;
    // Filled only by ScriptedConfirmation, whose `records` are the conflicts.
    std::vector<Qzpf::CstRecord> solutions;
};

// Holds a reference to the creator's log, so the creator must outlive every message it made.
class ScriptedMessage : public Qzpf::CCstMessage {
  public:
    ScriptedMessage(std::vector<ShownMessage>& log, ShownMessage base, bool answer)
        : CCstMessage(nullptr, u"", nullptr), log_(log), base_(std::move(base)), answer_(answer) {}
    int Show() override {
        ShownMessage entry = base_;
        // Only a warning's base entry comes with a `how` already set, so a warning is logged as
        // "warning" and an action's message as "show".
        entry.how = base_.how.empty() ? "show" : base_.how;
        log_.push_back(entry);
        // Always 1, which IsConsent takes as agreement; the scripted answer plays no part here.
        return 1;
    }
    bool ConfirmChange(const std::string& feature, const std::string& option,
                       const std::vector<Qzpf::CstRecord>& records) override {
        ShownMessage entry = base_;
        // Replaces even a preset "warning", so the entry tells which call was made rather than how
        // the message was created.
        entry.how = "confirm";
        entry.feature = feature;
        entry.option = option;
        entry.records = records;
        log_.push_back(entry);
        return answer_;
    }

  private:
    std::vector<ShownMessage>& log_;
    ShownMessage base_;
    bool answer_;
};

class ScriptedConfirmation : public Qzpf::CCstMessage_08 {
  public:
    ScriptedConfirmation(std::vector<ShownMessage>& log, ShownMessage base, bool answer)
        : CCstMessage_08(nullptr, u"", nullptr, 0),
          log_(log),
          base_(std::move(base)),
          answer_(answer) {}
    bool ShowMessage(const std::string& feature, const std::string& option,
                     const std::vector<Qzpf::CstRecord>& conflicts,
                     const std::vector<Qzpf::CstRecord>& solutions) override {
        ShownMessage entry = base_;
        entry.how = "selection";
        entry.feature = feature;
        entry.option = option;
        entry.records = conflicts;
        entry.solutions = solutions;
        log_.push_back(entry);
        return answer_;
    }

  private:
    std::vector<ShownMessage>& log_;
    ShownMessage base_;
    bool answer_;
};

class ScriptedCreator : public Qzpf::CCstMessageCreator {
  public:
    ScriptedCreator() : CCstMessageCreator(nullptr, u"", nullptr) {}

    // The answer of every confirmation.
    bool answer = true;
    // Makes no messages at all, as a creator that has none to show.
    bool none = false;
    // Shared by all messages of this creator, in the order shown, and not emptied between changes.
    std::vector<ShownMessage> log;

    Qzpf::CCstMessage* CreateWarning(const char* name) override {
        if (none) return nullptr;
        // `answer` is copied into the message now, so setting it later affects only messages made
        // afterwards. The creator keeps no pointer to the new object.
        return new ScriptedMessage(log, {"warning", name, -1, {}, {}, {}, {}}, answer);
    }
    Qzpf::CCstMessage* CreateForAction(LONG kind, const char* messageName) override {
        if (none) return nullptr;
        ShownMessage base{"", messageName, kind, {}, {}, {}, {}};
        // A selection change needs the type whose ShowMessage also receives the solutions; the
        // other kinds get the plain message.
        if (kind == Qzpf::kCstSelectionChange)
            return new ScriptedConfirmation(log, std::move(base), answer);
        return new ScriptedMessage(log, std::move(base), answer);
    }
};

}  // namespace qztest
