// SPDX-License-Identifier: Apache-2.0
#include "firmware/log_fw_identity.h"

std::string LogFwIdentity(LogSink& log, RecordSource source, const FwIdentity& identity) {
    // The name line is built once, so the string logged is the same one returned; the log order is
    // identity line, name line, "\r".
    std::string name = NameLine(source, identity);
    log.LogAppend(IdentityLine(source, identity));
    log.LogAppend(name);
    log.LogAppend("\r");
    return name;
}

std::string MissingImageLine(std::string_view imageName) {
    return "Image " + std::string(imageName) + " not loaded, nothing sent.";
}
