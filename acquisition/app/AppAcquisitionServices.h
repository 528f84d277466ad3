#pragma once
// The program's answers to what the image view's acquisition asks of it
// (bit depth, start-up switch, texts, filters, focus and lens settings).
class CTessaroApp;

void InstallAcquisitionServices(CTessaroApp& app);
void RemoveAcquisitionServices();
