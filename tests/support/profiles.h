// Colour profiles made for a test with Little CMS: an sRGB profile under a
// title of the test's, with a calibration curve or without.
#pragma once

#include <lcms2.h>

#include <string>

// Written to `path`: a calibration curve of `power` for each channel where
// it is above 0, none otherwise. False where it could not be written.
inline bool write_test_profile(const std::string& path, const wchar_t* title, double power) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile) return false;
    cmsMLU* name = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(name, "en", "US", title);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, name);
    cmsMLUfree(name);
    if (power > 0) {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, power);
        const cmsToneCurve* curves[3] = {curve, curve, curve};
        cmsWriteTag(profile, cmsSigVcgtTag, curves);
        cmsFreeToneCurve(curve);
    }
    const bool saved = cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    return saved;
}
