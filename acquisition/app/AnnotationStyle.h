#pragma once
// The default annotation style of the application ("CommentFnt"): one
// annotation record.

#include "acquisition/app/ShellHooks.h"
#include "acquisition/workflow/Commentaire.h"

class CAnnotationStyle : public CAnnotationStyleAccess
{
public:
    CAnnotationStyle();
    ~CAnnotationStyle() override;
    bool SerializeEx(CArchive& ar, int flags) override { return m_style.SerializeEx(ar, flags); }
    CCommentaire& Style() { return m_style; }

private:
    CCommentaire m_style;
};
