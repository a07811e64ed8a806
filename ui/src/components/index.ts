export { joinClassNames } from "./classNames";
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from "./Button";
export { Badge, type BadgeProps, type BadgeVariant } from "./Badge";
export { Card, type CardProps } from "./Card";
export { StatusChip, type MemberStatus, type StatusChipProps } from "./StatusChip";
export { UserAvatar, type AvatarProfile, type UserAvatarSize } from "./UserAvatar";
export { Skeleton, type SkeletonProps, type SkeletonVariant } from "./Skeleton";
export { EmptyState, type EmptyStateAction, type EmptyStateProps } from "./EmptyState";
export { Spinner, PageSpinner, type SpinnerSize } from "./Spinner";
export { Modal, type ModalProps, type ModalSize } from "./Modal";
export { ConfirmModal, type ConfirmModalProps } from "./ConfirmModal";
export { SideDrawer, type SideDrawerProps } from "./SideDrawer";
export { useFocusTrap, isTopmostDialog, getFocusableElements } from "./focusTrap";
export { Table, dateSortValue, type TableColumn, type TableProps } from "./Table";
export { TruncatedText } from "./TruncatedText";
export { RowActionButton, type RowActionButtonProps } from "./RowActionButton";
export { Input, type InputProps } from "./Input";
export { MoneyInput, type MoneyInputProps } from "./MoneyInput";
export { PasswordInput, type PasswordInputProps } from "./PasswordInput";
export { Select, type SelectOption, type SelectProps } from "./Select";
export { Textarea, type TextareaProps } from "./Textarea";
export { ClearLabelProvider, useClearLabel, type ClearLabelValue } from "./clearLabel";
export { CurrencyPicker, type CurrencyPickerProps } from "./CurrencyPicker";
export {
  PREFERRED_CURRENCIES,
  isCurrencyCode,
  labelWithCurrency,
  currencyDisplayName,
  currencyOptions,
  currencyChangeDecision,
  type CurrencyOption,
  type CurrencyChangeDecision,
} from "./currency";
