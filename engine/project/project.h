#pragma once
// Module project: what a program needs around a document. It owns the
// project files (".olt": the preview "thumb" and the compressed document
// archive "pagepf"), page export to image files, and the engine session
// (class registration of every module, the worker pool and the resource
// thread).
// May include: every other engine module.
#include "project/engine_setup.h"
#include "project/page_export.h"
#include "project/project_file.h"
