/*
 * Announces dataref names to each loaded browser plugin once, by keeping a sorted list of what
 * each one has been sent.
 */
#include "core/BrowserRegistration.h"

#include <algorithm>

#include "core/XPLMInterface.h"

int BrowserRegistration::SendNew(const std::vector<std::string>& vctNames) {
    int intSent = 0;
    for (Browser& browser : browsers) {
        const XPLMPluginID idBrowser = XPLMFindPluginBySignature(browser.strSignature);
        // Nothing is recorded for a browser that is not loaded, so it gets the whole list on a
        // later call.
        if (idBrowser == XPLM_NO_PLUGIN_ID) {
            continue;
        }
        for (const std::string& strName : vctNames) {
            // One binary search gives both the duplicate test and the insertion point that keeps
            // vctSent sorted.
            auto it = std::lower_bound(browser.vctSent.begin(), browser.vctSent.end(), strName);
            if (it != browser.vctSent.end() && *it == strName) {
                continue;
            }
            browser.vctSent.insert(it, strName);
            // The browser copies the name during the call; it takes a writable pointer by the message
            // convention only.
            XPLMSendMessageToPlugin(idBrowser, MSG_ADD_DATAREF, const_cast<char*>(strName.c_str()));
            ++intSent;
        }
    }
    // A name sent to both browsers counts twice.
    return intSent;
}

void BrowserRegistration::Forget() {
    for (Browser& browser : browsers) {
        browser.vctSent.clear();
    }
}
