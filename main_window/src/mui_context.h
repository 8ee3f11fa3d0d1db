// The application context of the main window plug-in: folders, the product's texts and the last
// profile choice. One record, made by PictavoMui::Run on its stack and published through the
// application object (muiContext()); it lives until Run returns.
//
// Threads: the user-interface thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <filesystem>

struct MuiContext {
    QString applicationFolder; // the executable's folder, ending with '/'
    QString dataFolder;        // applicationFolder + "sys/soft/" + productTitle + "/"
    QString vendorFolderName;  // names the default output folder (documents/<vendor>/Output)
    QString productTitle;
    QString version; // "product\version" of the data folder's config.xml
    QString homePage;
    QString support;
    QString legalNotice;
    QString lastProfileGroup; // the texts of the two profile combo boxes, as last chosen
    QString lastProfile;
    QString projectToOpen; // the project file named on the command line, or empty
    QIcon icon;
};

// The context published by Run, or null outside Run.
MuiContext* muiContext();
// Publishes context (null withdraws it) on the running application object.
void publishMuiContext(MuiContext* context);

// The fixed texts of the product.
inline constexpr const char* kVendorFolderName = "Pictavo";
inline constexpr const char* kHomePage = "https://pictavo.org/";
inline constexpr const char* kSupportAddress = "https://pictavo.org/support";
inline constexpr const char* kLegalNotice =
    "Copyright \u00A9 2026 the Pictavo developers. All rights reserved.";

// Where the user's copy of a file of the data folder lives (relative path such as "config.xml" or
// "Profile/preferences.xml"): the shipped data folder is read-only once installed, so option files
// that the application writes are kept in $XDG_CONFIG_HOME/Pictavo, seeded from the shipped copy
// on first use. Falls back to the shipped file when there is no user folder.
std::filesystem::path userOptionFile(const MuiContext& context, const char* relative);
