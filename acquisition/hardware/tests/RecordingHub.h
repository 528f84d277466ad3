// A camera hub for tests: records every call with its arguments, in order,
// answers as scripted, and keeps the information block and frames it is given.
#pragma once

#include "acquisition/hardware/CameraHub.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class CRecordingHub : public CCameraHub {
public:
    // ---- Script
    int32_t family = 2;         // presence probe's answer
    std::string block;          // the camera's information block
    int32_t readInfResult = 1;  // CamerasReadInf's answer
    int32_t initResult = 1;
    int32_t imageResult = 1;
    int32_t dataWide = 1;
    float reportedExposure = 40.0f;
    float temperature = -20.5f;
    std::vector<uint8_t> frame; // copied into the caller's buffer by GetImageData

    // ---- What was called
    QStringList calls;

    void Clear() { calls.clear(); }
    int Count(const QString& prefix) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(prefix); }));
    }

    int32_t GetID(int32_t* f) override
    {
        calls << QStringLiteral("GetID");
        if (f)
            *f = family;
        return 1;
    }
    int32_t ReadInf(uint8_t* buffer, int32_t length) override
    {
        calls << QStringLiteral("ReadInf");
        if (readInfResult == 1 && buffer && length > 0) {
            std::memset(buffer, 0, size_t(length));
            std::memcpy(buffer, block.data(), std::min<size_t>(block.size(), size_t(length)));
        }
        return readInfResult;
    }
    int32_t Init(ModuleFrameCallback callback, int32_t res, HWND, HWND, int32_t flag) override
    {
        calls << QStringLiteral("Init(%1,%2)").arg(res).arg(flag);
        if (callback)
            callback(nullptr);
        return initResult;
    }
    int32_t UnInit() override { return Call(QStringLiteral("UnInit")); }
    int32_t Play() override { return Call(QStringLiteral("Play")); }
    int32_t Stop() override { return Call(QStringLiteral("Stop")); }
    int32_t SetVideoMessage(uint32_t) override { return Call(QStringLiteral("SetVideoMessage")); }
    int32_t SetRes(int32_t item) override { return Call(QStringLiteral("SetRes(%1)").arg(item)); }
    int32_t SetFrameSpeed(int32_t item) override { return Call(QStringLiteral("SetFrameSpeed(%1)").arg(item)); }
    int32_t GetImageData(uint8_t* buffer, uint32_t size) override
    {
        calls << QStringLiteral("GetImageData");
        if (imageResult == 1 && buffer)
            std::memcpy(buffer, frame.data(), std::min<size_t>(frame.size(), size));
        return imageResult;
    }
    int32_t SetExposureTimeMS(float ms) override { return Call(QStringLiteral("SetExposureTimeMS(%1)").arg(double(ms))); }
    int32_t GetExposureTimeMS(float* ms) override
    {
        calls << QStringLiteral("GetExposureTimeMS");
        if (ms)
            *ms = reportedExposure;
        return 1;
    }
    int32_t CancelLongExposure(int32_t a) override { return Call(QStringLiteral("CancelLongExposure(%1)").arg(a)); }
    int32_t SetAeState(int32_t on) override { return Call(QStringLiteral("SetAeState(%1)").arg(on)); }
    int32_t SetAnalogGain(int32_t g) override { return Call(QStringLiteral("SetAnalogGain(%1)").arg(g)); }
    int32_t SetBlackLevel(int32_t l) override { return Call(QStringLiteral("SetBlackLevel(%1)").arg(l)); }
    int32_t SetGamma(int32_t g) override { return Call(QStringLiteral("SetGamma(%1)").arg(g)); }
    int32_t SetContrast(int32_t c) override { return Call(QStringLiteral("SetContrast(%1)").arg(c)); }
    int32_t SetDataWide(int32_t on) override { return Call(QStringLiteral("SetDataWide(%1)").arg(on)); }
    int32_t GetDataWide(int32_t* on) override
    {
        if (on)
            *on = dataWide;
        return 1;
    }
    int32_t SaveParameter(int32_t s) override { return Call(QStringLiteral("SaveParameter(%1)").arg(s)); }
    int32_t SetCooled(int32_t on) override { return Call(QStringLiteral("SetCooled(%1)").arg(on)); }
    int32_t GetTemperature(float* c) override
    {
        calls << QStringLiteral("GetTemperature");
        if (c)
            *c = temperature;
        return 1;
    }
    void AnnounceDeviceChange(const char* path, bool arrived) override
    {
        calls << QStringLiteral("DeviceChange(%1,%2)").arg(QString::fromLatin1(path)).arg(arrived ? 1 : 0);
    }
    void WaitMs(uint32_t ms) override { calls << QStringLiteral("Wait(%1)").arg(ms); }

private:
    int32_t Call(const QString& name)
    {
        calls << name;
        return 1;
    }
};
