/*
 * Opens a configuration session with the application's DEVMODE and hands back the session's
 * document, or an empty vector when the opening fails.
 */
#include "tools/qzprint/job_document.h"

#include "tools/qzprint/config_session.h"

namespace qzprint {

std::vector<BYTE> JobDocument(HANDLE printer, const std::u16string& name, bool postScript,
                              std::span<const BYTE> application, std::string& error) {
    ConfigSession session;
    if (!session.Open(printer, name, postScript, error, application)) return {};
    return session.document;
}

}  // namespace qzprint
