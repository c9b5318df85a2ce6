// Operator prompts of a running program (ASKBOOL, ASKINT, ASKFLT, ASKMULTI
// with ASKVAL), their answers, and the PRINT output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <wx/defs.h>
#include <wx/intl.h>

#include "config/logging.h"
#include "config/messages.h"
#include "interp/execshared.h"
#include "interp/gcodeparser.h"
#include "interp/evaluator.h"
#include "motion/askmsgrequest.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"


namespace {

// Prepares operator prompts for a running program, shows them and hands back the answers, and
// writes PRINT output. The run fills a prompt, publishes it as the pending one and queues M0;
// while the machine is held there, ShowAskDialog shows it on the GUI thread. Answers go to
// variable 0, or to P0 upwards for a multi-value prompt, in both the interpreter's and the
// machine's state. ASKMULTI opens a prompt that later ASKVAL blocks fill, and the last of these
// queues the M0.
constexpr int kLogAsk = LOG_INOUT | 3;  // 0x83

} // namespace

// Call this once the prompt is complete and pending: as soon as the machine reaches the command,
// the GUI thread may show it.
void GCodeParser::SendPromptCommand()
{
    // The machine holds the run at this command until the prompt has been
    // answered.
    interp::GetRunShared().promptView.store(m_parserState);
    // Queued after the view is stored, because ShowAskDialog reads promptView to know where the
    // answers go.
    m_target->AddCmd(NcCommand('M', 0));
}

void GCodeParser::ExecuteAsk(int kind)
{
    interp::RunShared& shared = interp::GetRunShared();
    const MachineState& ps = *m_parserState;
    switch (kind) {
    case KW_ASKBOOL: {
        auto* prompt = new AskMsgRequest(AskMsgRequest::Confirm, wxGetTranslation("Please confirm"), m_message);
        const int style = IsLetterSet('I') ? TruncWhole(*this, GetWordValue('I')) : 1;
        // I0 gives OK alone and I2 gives Yes, No and Cancel; a block without I, or with another
        // value, gets OK and Cancel.
        if (style == 0)
            prompt->SetButtons(wxOK);
        else if (style == 2)
            prompt->SetButtons(wxYES | wxNO | wxCANCEL);
        else
            prompt->SetButtons(wxOK | wxCANCEL);
        interp::SetPendingPrompt(prompt);
        SendPromptCommand();
        break;
    }
    case KW_ASKINT:
    case KW_ASKFLT: {
        auto* prompt = new AskMsgRequest(kind == KW_ASKINT ? AskMsgRequest::EnterInteger : AskMsgRequest::EnterReal,
                                         wxGetTranslation("Enter number"), m_message);
        if (IsLetterSet('I'))
            prompt->SetInputMin(GetWordValue('I'), 0);
        if (IsLetterSet('J'))
            prompt->SetInputMax(GetWordValue('J'), 0);
        // The preset comes from variable 0, the one the answer is written to, so a cancelled
        // prompt leaves the program with the value it showed.
        prompt->SetInputValue(ps.GetVar(0), 0);
        interp::SetPendingPrompt(prompt);
        SendPromptCommand();
        break;
    }
    case KW_ASKMULTI: {
        const int count = IsLetterSet('I') ? TruncWhole(*this, GetWordValue('I')) : 0;
        LogMessage(kLogAsk, "ExecuteAskMulti num=%d", count);
        // Checked before the new prompt exists, so a bad count leaves the pending one untouched.
        if (count < 0 || count > AskMsgRequest::MaxInputs)
            RaiseError(ERR_NUMBER_RANGE);
        auto* prompt = new AskMsgRequest(AskMsgRequest::MultipleValues, m_askTitle, m_message);
        prompt->SetText(m_askText);
        prompt->SetImage(m_askImage);
        // A prompt of an earlier ASKMULTI that never got all its values goes.
        interp::SetPendingPrompt(prompt);
        shared.promptInputCount.store(count);
        // Without inputs no ASKVAL can ever complete the prompt (index + 1 is at least 1), so the
        // M0 has to be queued here.
        if (count == 0)
            SendPromptCommand();
        break;
    }
    case KW_ASKVAL: {
        AskMsgRequest* prompt = pendingPrompt.load();
        if (!prompt || prompt->GetType() != AskMsgRequest::MultipleValues)
            RaiseError(ERR_ASKVAL_WITHOUT_ASKMULTI);
        const int index = prompt->AddInput(m_message, false);
        if (index < 0)
            RaiseError(ERR_NUMBER_RANGE);
        if (IsLetterSet('I'))
            prompt->SetInputMin(GetWordValue('I'), index);
        if (IsLetterSet('J'))
            prompt->SetInputMax(GetWordValue('J'), index);
        prompt->SetInputValue(ps.GetVarByWord('P', index), index);
        LogMessage(kLogAsk, "ExecuteAskVal num=%d", index);
        // With I2 on ASKMULTI, the first ASKVAL gets index 0 and the run reads on; the second gets
        // index 1, 1 + 1 equals 2, and the prompt goes out.
        if (index + 1 == shared.promptInputCount.load())
            SendPromptCommand();
        break;
    }
    default:
        break;
    }
}

bool GCodeParser::ShowAskDialog()
{
    interp::RunShared& shared = interp::GetRunShared();
    const int count = shared.promptInputCount.load();
    LogMessage(kLogAsk, "ShowAskDialog num=%d", count);
    // The share keeps the prompt alive while it is shown, also when the run
    // ends on the worker meanwhile and withdraws it.
    const std::shared_ptr<AskMsgRequest> prompt = interp::SharePendingPrompt();
    if (!prompt) {
        // Looked at again under the lock: the run may have published a new prompt since the share
        // was taken, and its view must not be cleared.
        std::lock_guard<std::mutex> lock(interp::PromptLock());
        if (!pendingPrompt.load())
            shared.promptView.store(nullptr);
        return false;
    }
    const bool ok = prompt->ShowModal();
    // Taken after the dialog has closed, so a run that needs the lock does not wait for the
    // operator, and then held until the answers are stored and the prompt is withdrawn.
    std::lock_guard<std::mutex> lock(interp::PromptLock());
    if (pendingPrompt.load() != prompt.get()) {
        // The run ended while the prompt was open: its view may be gone and
        // the machine no longer waits for the answer.
        LogMessage(LOG_USER | 2, "ShowAskDialog: the run ended while its prompt was open, the answer is dropped");
        return false;
    }
    MachineState* view = shared.promptView.load();
    LogMessage(kLogAsk, "ShowAskDialog ok=%d view=%lx num=%d type=%d", ok ? 1 : 0,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(view)), count, prompt->GetType());
    if (ok) {
        if (prompt->GetType() == AskMsgRequest::MultipleValues) {
            for (int i = 0; i < count && i < prompt->GetInputCount(); ++i) {
                const double v = prompt->GetValue(i);
                if (view)
                    view->SetVarByWord('P', i, v);
                if (m_targetState)
                    m_targetState->SetVarByWord('P', i, v);
                LogMessage(kLogAsk, "ShowAskDialog i=%d val=%f", i, v);
            }
        } else {
            const double v = prompt->GetValue(0);
            if (view)
                view->SetVar(0, v);
            if (m_targetState)
                m_targetState->SetVar(0, v);
        }
    }
    // Reached after a cancel too: the prompt goes away and the variables stay as they were. The
    // lock is already held here, hence the Locked variant.
    interp::WithdrawPendingPromptLocked();
    return ok;
}

void GCodeParser::ExecutePrint()
{
    if (TargetLevel() > 0) {
        if (m_printToLog == 1) {
            ProgramLogFile& log = GetProgramLogFile();
            if (!log.IsOpen()) {
                // The raise skips the clearing at the end of the method, so the text is dropped
                // first.
                m_message.clear();
                RaiseError(ERR_LOGFILE_OPEN);
            }
            const wxScopedCharBuffer bytes = m_message.utf8_str();
            errno = 0;
            // Flushed line by line, so a write error shows at the line that caused it. The chain
            // stops at the first failure, which leaves that call's errno for the message; if none
            // was set, EIO is reported.
            const bool written = fwrite(bytes.data(), 1, bytes.length(), log.file) == bytes.length() &&
                                 fputc('\n', log.file) != EOF && fflush(log.file) == 0;
            if (!written && !log.failed) {
                // Said once for the file (a full disk fails every line after);
                // the run goes on, its lines are lost from here on.
                log.failed = true;
                const wxString reason = wxString::FromUTF8(std::strerror(errno ? errno : EIO));
                LogMessage(LOG_ALWAYS | 1, "PRINT into the program's log file failed: %s", reason.utf8_str().data());
                Print(wxString::Format(_("The program's log file could not be written: %s"), reason));
            }
        } else {
            Print(m_message);
        }
    }
    m_message.clear();
}
