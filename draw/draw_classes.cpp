/*
** The drawing items' rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "display_objects.h"
#include "draw/draw_classes.h"
#include "om_classes.h"
#include "view_items_metafiles.h"

namespace {

constexpr BuiltInClassRow kDrawClasses[] = {
    {kTViewItemClass, TViewItem, 'VITM', kTObjectClass},
    {kTViewItemMoveChangeClass, TViewItemMoveChange, 'VIMC', kTChangeClass},
    {kTGroupClass, TGroup, 'GRUP', kTViewItemClass},
    {kTShapeClass, TShape, 'SHAP', kTViewItemClass},
    {kTRectangleClass, TRectangle, 'RECT', kTShapeClass},
    {kTRoundRectClass, TRoundRect, 'RRCT', kTRectangleClass},
    {kTOvalClass, TOval, 'OVAL', kTRectangleClass},
    {kTPictureClass, TPicture, 'PICT', kTShapeClass},
    {kTLineClass, TLine, 'LINE', kTShapeClass},
    {kTArcClass, TArc, 'ARC ', kTShapeClass},
    {kTPolygonClass, TPolygon, 'POLY', kTShapeClass},
    {kTPictureTextHolderClass, TPictureTextHolder, 'PCTX', kTPictureClass},
    {kTSplineClass, TSpline, 'SPLN', kTShapeClass},
    {kTTextClass, TText, 'TEXT', kTShapeClass},
    {kTAnchorTextClass, TAnchorText, 'ATXT', kTTextClass},
    {kTCompositeClass, TComposite, 'CMPS', kTViewItemClass},
    {kTDisplayObjectClass, TDisplayObject, 'DISP', kTCompositeClass},
    {kTLegendFrameClass, TLegendFrame, 'LGFR', kTRoundRectClass},
    {kTMetafileClass, TMetafile, 'MTFL', kTShapeClass},
    {kTMetafileTextHolderClass, TMetafileTextHolder, 'MFLX', kTMetafileClass},
};
static_assert(BuiltInClassRowsAscending(kDrawClasses));

const bool gDrawClassesInstalled = (InstallBuiltInClassRows(kDrawClasses, std::size(kDrawClasses)), true);

}  // namespace
